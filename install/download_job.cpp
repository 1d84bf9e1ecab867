// CLCDownloadJob: the parts of one file, fetched, decoded and written on the job's own thread.
#include "install/download_job.h"

#include <memory>

#include <zlib.h>

#include "install/download_constants.h"
#include "install/download_parts.h"
#include "install/xvd_decoder.h"
#include "install/xvd_stream_receivers.h"
#include "util/download_notify_codes.h"
#include "util/owned_thread.h"


CLCDownloadJob::CLCDownloadJob(CEvent* ended) : m_pEnded(ended) {}

CLCDownloadJob::~CLCDownloadJob() { EndOwnedThread(m_pThread); }

BOOL CLCDownloadJob::Open(CHttpConnection* connection, CCheckFile* file, LPCSTR destination, LPCSTR urlPath) {
  if (connection == nullptr || file == nullptr || destination == nullptr || *destination == '\0' ||
      urlPath == nullptr || *urlPath == '\0')
    return FALSE;
  m_pConnection = connection;
  m_pFile = file;
  m_strDestination = destination;
  m_strUrlPath = urlPath;

  if (!HasSafeNames(*file)) {
    Fail(DLNOTIFY_CREATE_FAILED, CFileException::badPath);
    return FALSE;
  }
  CFileException error;
  if (!m_output.Open(m_strDestination, &error)) {
    Fail(DLNOTIFY_CREATE_FAILED, error.m_cause);
    return FALSE;
  }
  return TRUE;
}

void CLCDownloadJob::Start() {
  m_pThread = BeginOwnedThread(ThreadProc, this);
  // The manager waits for every job to reach a final state; one without a thread never runs.
  if (m_pThread == nullptr) Fail(DLNOTIFY_OTHER_FAILED, 0);
}

void CLCDownloadJob::Stop() {
  RequestStop();
  EndOwnedThread(m_pThread);
}

UINT CLCDownloadJob::ThreadProc(LPVOID param) {
  auto* job = static_cast<CLCDownloadJob*>(param);
  job->Run();
  // The job is in its final state: the manager need not wait out its cycle to see it.
  if (job->m_pEnded != nullptr) job->m_pEnded->SetEvent();
  return 0;
}

void CLCDownloadJob::SetError(int code, int detail) {
  // A failed write is often followed by the decoder's own complaint about the same chunk: the
  // cause is the first.
  if (HasFailed()) return;
  m_nErrorCode = code;
  m_nErrorDetail = detail;
}

void CLCDownloadJob::Fail(int code, int detail) {
  SetError(code, detail);
  m_nState.store(STATE_FAILED, std::memory_order_release);
}

BOOL CLCDownloadJob::WriteData(const void* data, UINT count) {
  // After a failure the decoder may still hand over the rest of its block: nothing more is written.
  if (HasFailed()) return FALSE;
  // More bytes than the file information lists are never written: a stream that would fill the
  // disk ends here.
  if (count > m_pFile->m_qwSize - m_qwWritten) {
    SetError(DLNOTIFY_WRITE_FAILED, CFileException::genericException);
    return FALSE;
  }
  try {
    m_output.Write(data, count);
  } catch (CFileException* e) {
    SetError(DLNOTIFY_WRITE_FAILED, e->m_cause);
    e->Delete();
    return FALSE;
  }
  m_qwWritten += count;
  return TRUE;
}

void CLCDownloadJob::Run() {
  m_nErrorCode = 0;
  m_nErrorDetail = 0;
  m_qwWritten = 0;
  m_dwReceived.store(0);
  m_nState.store(STATE_RUNNING, std::memory_order_release);
  State end = STATE_FAILED;
  try {
    end = FetchFile();
  } catch (CException* e) {
    e->Delete();
    SetError(DLNOTIFY_OTHER_FAILED, 0);
  }
  // A recorded failure outranks a stop seen after it; the state is the last thing the job writes.
  if (HasFailed()) end = STATE_FAILED;
  m_nState.store(end, std::memory_order_release);
}

CLCDownloadJob::State CLCDownloadJob::FetchFile() {
  const BOOL compressed = (m_pFile->m_dwFlags & CHECKFILE_UNCOMPRESSED) == 0;
  std::unique_ptr<BYTE[]> buffer(new (afx_nothrow) BYTE[kDownloadReadBufferSize]);
  if (!buffer) {
    SetError(DLNOTIFY_OTHER_FAILED, 0);
    return STATE_FAILED;
  }
  CXvdStreamReceiverForMT receiver;
  for (INT_PTR i = 0; i < m_pFile->m_parts.GetSize(); ++i) {
    switch (FetchPart(m_pFile->m_parts.GetAt(i), compressed, buffer.get(), receiver)) {
      case PartEnd::Complete: break;
      case PartEnd::Stopped: return STATE_STOPPED;
      case PartEnd::Failed: return STATE_FAILED;
    }
  }
  return Finish();
}

CLCDownloadJob::PartEnd CLCDownloadJob::ReadFailed(DWORD error) {
  // A wait that the stop flag ended is the stop, not a failure; any other failure stays one.
  if (error == ERROR_INTERNET_OPERATION_CANCELLED) return PartEnd::Stopped;
  SetError(DLNOTIFY_READ_FAILED, static_cast<int>(error));
  return PartEnd::Failed;
}

CLCDownloadJob::PartEnd CLCDownloadJob::FetchPart(const CDLFileInfo& part, BOOL compressed, BYTE* buffer,
                                                   CXvdStreamReceiverForMT& receiver) {
  const CString object = m_strUrlPath + part.m_strPartName;
  PartRequestPtr request;
  DWORD error = 0;
  if (!OpenPartRequest(*m_pConnection, object, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, TRUE, &m_bStop,
                       request, error) ||
      !SendPartRequest(*request, error)) {
    if (error == ERROR_INTERNET_OPERATION_CANCELLED) return PartEnd::Stopped;
    SetError(DLNOTIFY_REQUEST_FAILED, static_cast<int>(error));
    return PartEnd::Failed;
  }

  // The length is not consulted: a part is read until its body ends, then measured by its listing.
  DWORD status = 0;
  if (request->QueryInfoStatusCode(status) && (status < 200 || status > 299)) {
    SetError(DLNOTIFY_CONNECT_FAILED, static_cast<int>(status));
    return PartEnd::Failed;
  }
  if (StopRequested()) return PartEnd::Stopped;

  std::unique_ptr<CXvdStreamDecoder> decoder;
  std::unique_ptr<CContainerFeed> feed;
  if (compressed) {
    decoder.reset(new (afx_nothrow) CXvdStreamDecoder(&receiver, reinterpret_cast<UINT_PTR>(this)));
    if (decoder) feed.reset(new (afx_nothrow) CContainerFeed(*decoder));
    if (!feed) {
      SetError(DLNOTIFY_DECODE_FAILED, -1);
      return PartEnd::Failed;
    }
    m_bStreamEnded = FALSE;
  }

  const ULONGLONG listed = part.m_qwDownloadSize;
  ULONGLONG received = 0;
  for (;;) {
    if (StopRequested()) return PartEnd::Stopped;
    UINT count = 0;
    try {
      count = request->Read(buffer, kDownloadReadBufferSize);
    } catch (CInternetException* e) {
      const DWORD readError = e->m_dwError;
      e->Delete();
      return ReadFailed(readError);
    }
    if (StopRequested()) return PartEnd::Stopped;
    if (count == 0) break;
    m_dwReceived.fetch_add(count);
    if (compressed) {
      const int result = feed->Feed(buffer, count);
      if (result < 0) {
        SetError(DLNOTIFY_DECODE_FAILED, result);
        return PartEnd::Failed;
      }
    } else {
      // A raw part is its listed bytes: what comes beyond them is not written.
      if (count > listed - received) {
        SetError(DLNOTIFY_READ_FAILED, ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return PartEnd::Failed;
      }
      WriteData(buffer, count);
    }
    received += count;
    if (HasFailed()) return PartEnd::Failed;
  }
  if (compressed) {
    // A compressed part must reach its stream's end; an empty body is no container.
    if (!feed->HeaderPassed()) {
      SetError(DLNOTIFY_DECODE_FAILED, -2);
      return PartEnd::Failed;
    }
    if (!m_bStreamEnded) {
      SetError(DLNOTIFY_DECODE_FAILED, Z_BUF_ERROR);
      return PartEnd::Failed;
    }
  } else if (received != listed) {
    // A body cut short (a server closing early without a length) is a broken transfer.
    SetError(DLNOTIFY_READ_FAILED, ERROR_INTERNET_CONNECTION_ABORTED);
    return PartEnd::Failed;
  }
  return PartEnd::Complete;
}

CLCDownloadJob::State CLCDownloadJob::Finish() {
  // The file must be what its record lists, or every later check would fetch it again.
  if (m_qwWritten != m_pFile->m_qwSize) {
    SetError(DLNOTIFY_WRITE_FAILED, CFileException::endOfFile);
    return STATE_FAILED;
  }
  try {
    m_output.Flush();
    m_output.SetTimes(m_pFile->m_ftCreation, m_pFile->m_ftLastWrite);
    m_output.Commit();
  } catch (CFileException* e) {
    SetError(DLNOTIFY_WRITE_FAILED, e->m_cause);
    e->Delete();
    return STATE_FAILED;
  }
  m_pFile->m_dwFlags |= CHECKFILE_WRITTEN;
  return STATE_DONE;
}
