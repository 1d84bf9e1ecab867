// CHTTPBinarySession: one GET written into a file on the transfer thread.
#include "net/http_binary_session.h"

#include "net/http_handles.h"
#include "net/http_session_constants.h"
#include "util/download_notify_codes.h"
#include "util/owned_thread.h"

// Runs one GET on a worker thread that writes the body into a file and reports by posted messages.
// Both start methods split the URL and create the file on the caller's thread through Prepare,
// then BeginThread hands the object to Run. Transfer opens session, connection and request,
// Receive copies the body, and the code and value they return become the last message. The abort
// flag is how the owner's thread ends the copying. The window, message and reload fields are read
// by the thread without a lock, so they must be set before a start.
CHTTPBinarySession::CHTTPBinarySession()
    : m_pThread(nullptr),
      m_nPort(0),
      m_dwReceived(0),
      m_dwReported(0),
      m_hNotifyWnd(nullptr),
      m_uNotifyMsg(0),
      m_bReload(FALSE),
      m_bAbort(FALSE) {}

CHTTPBinarySession::~CHTTPBinarySession() {
  // Within a destructor this virtual call reaches this class's Stop, not a subclass override.
  if (m_pThread != nullptr) Stop();
}

void CHTTPBinarySession::SetNotifyWindow(HWND window, UINT message) {
  m_hNotifyWnd = window;
  m_uNotifyMsg = message;
}

BOOL CHTTPBinarySession::Prepare(LPCSTR url, LPCSTR filePath, CFileException* error) {
  // A set thread pointer means an earlier transfer was not yet ended by Stop. Refusing here comes
  // before the file, server and object fields change, which that thread may still be using.
  if (m_pThread != nullptr || url == nullptr || filePath == nullptr) return FALSE;
  DWORD service = 0;
  if (!AfxParseURL(url, service, m_strServer, m_strObject, m_nPort) || service != AFX_INET_SERVICE_HTTP)
    return FALSE;
  // A file object whose open failed stays until Stop.
  m_pFile.reset(new (afx) CFile);
  return m_pFile->Open(filePath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, error);
}

BOOL CHTTPBinarySession::Start(LPCSTR url, LPCSTR filePath, CFileException* error) {
  try {
    if (!Prepare(url, filePath, error)) return FALSE;
    m_access.SetDirect();
    // Stop and Abort leave the flag set, so it is cleared before the new thread exists; otherwise
    // Receive would answer DLNOTIFY_STOPPED at its first check.
    m_bAbort.store(FALSE);
    return BeginThread();
  } catch (CMemoryException* e) {
    e->Delete();
    return FALSE;
  }
}

BOOL CHTTPBinarySession::StartWithProxy(LPCSTR url, LPCSTR filePath, CFileException* error, LPCSTR proxy,
                                        LPCSTR userName, LPCSTR password) {
  try {
    if (!Prepare(url, filePath, error)) return FALSE;
    m_access.SetProxy(proxy, userName, password);
    m_bAbort.store(FALSE);
    return BeginThread();
  } catch (CMemoryException* e) {
    e->Delete();
    return FALSE;
  }
}

BOOL CHTTPBinarySession::BeginThread() {
  m_pThread = BeginOwnedThread(ThreadProc, this);
  return m_pThread != nullptr;
}

UINT CHTTPBinarySession::ThreadProc(LPVOID param) {
  static_cast<CHTTPBinarySession*>(param)->Run();
  return 0;
}

void CHTTPBinarySession::Abort() {
  CSingleLock lock(&m_csAbort, TRUE);
  m_bAbort.store(TRUE, std::memory_order_release);
}

void CHTTPBinarySession::Stop() {
  // The order matters: Receive writes to m_pFile without the file lock, so the file may go only
  // after the thread has ended. The flag is looked at between reads, so a read in progress
  // prolongs the wait until it returns.
  m_bAbort.store(TRUE, std::memory_order_release);
  EndOwnedThread(m_pThread);
  int cause = 0;
  CloseOutputFile(cause);
}

void CHTTPBinarySession::PostNotify(UINT code, LONG value) {
  // Posting does not wait for the window, so the transfer thread cannot block on an owner that is
  // itself waiting in Stop.
  if (m_hNotifyWnd != nullptr) PostMessage(m_hNotifyWnd, m_uNotifyMsg, code, value);
}

BOOL CHTTPBinarySession::CloseOutputFile(int& cause) {
  // Both Run and Stop come here, from different threads. Whichever is second finds no file and
  // answers TRUE with the cause untouched.
  CSingleLock lock(&m_csFile, TRUE);
  if (!m_pFile) return TRUE;
  BOOL closed = TRUE;
  try {
    m_pFile->Close();
  } catch (CFileException* e) {
    cause = e->m_cause;
    e->Delete();
    closed = FALSE;
  }
  m_pFile.reset();
  return closed;
}

void CHTTPBinarySession::Run() {
  LONG value = 0;
  BOOL closeFile = TRUE;
  const UINT code = Transfer(value, closeFile);
  if (!closeFile) {
    PostNotify(code, value);
    return;
  }
  // The file is closed before the end is reported, so whoever hears 0 finds the whole file; a
  // failed close turns that 0 into 7.
  int cause = 0;
  const BOOL closed = CloseOutputFile(cause);
  if (code == DLNOTIFY_COMPLETE && !closed) {
    PostNotify(DLNOTIFY_FILE_FAILED, cause);
    return;
  }
  // A failed close after any other code is not reported, so the first error reaches the window.
  PostNotify(code, value);
}

UINT CHTTPBinarySession::Transfer(LONG& value, BOOL& closeFile) {
  // Locals are destroyed in reverse order, so the request closes before its connection and the
  // connection before its session.
  httphandles::SessionPtr session;
  httphandles::ConnectionPtr connection;
  httphandles::RequestPtr request;
  try {
    try {
      session.reset(m_access.OpenSession());
      DWORD timeout = 0;
      // Only longer time-outs are lowered: 300000 becomes 120000, while 30000 stays.
      if (!session->QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, timeout) ||
          timeout > kBinarySessionReceiveTimeoutCapMs)
        timeout = kBinarySessionReceiveTimeoutCapMs;
      session->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, timeout);
    } catch (CInternetException* e) {
      value = static_cast<LONG>(e->m_dwError);
      e->Delete();
      return DLNOTIFY_SESSION_FAILED;
    }

    try {
      connection.reset(session->GetHttpConnection(m_strServer, m_nPort, nullptr, nullptr));
    } catch (CInternetException* e) {
      value = static_cast<LONG>(e->m_dwError);
      e->Delete();
      // Only this path leaves the file open for Stop. A refused HTTP status gives the same code
      // from Receive, but there Run closes the file.
      closeFile = FALSE;
      return DLNOTIFY_CONNECT_FAILED;
    }

    const DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | (m_bReload ? INTERNET_FLAG_RELOAD : 0u);
    try {
      request.reset(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, m_strObject, nullptr, 1, nullptr,
                                            nullptr, flags));
      if (!request || static_cast<HINTERNET>(*request) == nullptr) {
        value = static_cast<LONG>(GetLastError());
        return DLNOTIFY_REQUEST_FAILED;
      }
      request->SendRequest();
    } catch (CInternetException* e) {
      value = static_cast<LONG>(e->m_dwError);
      e->Delete();
      return DLNOTIFY_REQUEST_FAILED;
    } catch (CException* e) {
      value = static_cast<LONG>(GetLastError());
      e->Delete();
      return DLNOTIFY_REQUEST_FAILED;
    }
    return Receive(*request, value);
  } catch (CException* e) {
    // Catches what the inner handlers let through, such as a failed buffer allocation in Receive.
    e->Delete();
    value = 0;
    return DLNOTIFY_OTHER_FAILED;
  }
}

UINT CHTTPBinarySession::Receive(CHttpFile& request, LONG& value) {
  value = 0;
  DWORD status = 0;
  // A 404 ends here with value 404, before DLNOTIFY_STARTED is posted. If the status cannot be
  // read, the transfer goes on.
  if (request.QueryInfoStatusCode(status) && (status < 200 || status > 299)) {
    value = static_cast<LONG>(status);
    return DLNOTIFY_CONNECT_FAILED;
  }
  PostNotify(DLNOTIFY_STARTED, 0);
  if (AbortRequested()) return DLNOTIFY_STOPPED;
  DWORD length = 0;
  if (request.QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length))
    PostNotify(DLNOTIFY_TOTAL_SIZE, static_cast<LONG>(length));

  std::unique_ptr<BYTE[]> buffer(new (afx) BYTE[kBinarySessionReadSize]);
  m_dwReceived = 0;
  m_dwReported = 0;
  for (;;) {
    if (AbortRequested()) return DLNOTIFY_STOPPED;
    UINT count = 0;
    try {
      count = request.Read(buffer.get(), kBinarySessionReadSize);
    } catch (CInternetException* e) {
      value = static_cast<LONG>(e->m_dwError);
      e->Delete();
      return DLNOTIFY_READ_FAILED;
    }
    // Checked again because an abort may arrive during the read: the block is then dropped, and an
    // ended body is reported as stopped, not complete.
    if (AbortRequested()) return DLNOTIFY_STOPPED;
    if (count == 0) {
      value = static_cast<LONG>(m_dwReceived);
      return DLNOTIFY_COMPLETE;
    }
    try {
      m_pFile->Write(buffer.get(), count);
    } catch (CFileException* e) {
      value = e->m_cause;
      e->Delete();
      return DLNOTIFY_FILE_FAILED;
    }
    m_dwReceived += count;
    // From a last report of 0, a total of 4096 posts nothing and 4097 posts. A smaller remainder
    // at the end shows only in the final value.
    if (m_dwReceived - m_dwReported > kBinarySessionProgressStep) {
      PostNotify(DLNOTIFY_BYTES, static_cast<LONG>(m_dwReceived));
      m_dwReported = m_dwReceived;
    }
  }
}
