// CLCInstall: starting, stopping and cancelling a run, and its notifications.
#include "install/lc_install.h"

#include "util/download_notify_codes.h"
#include "util/owned_thread.h"

namespace {

// Works by exclusion: a code not listed here ends the run's notifications. A new progress code
// must be added, or Notify would drop everything after its first use.
BOOL IsFinalCode(UINT code) {
  return code != DLNOTIFY_TOTAL_SIZE && code != DLNOTIFY_BYTES && code != DLNOTIFY_STARTED &&
         code != DLNOTIFY_FILE_DONE;
}

}  // namespace

CLCInstall::CLCInstall(CCheckerCore* worker)
    : m_pThread(nullptr),
      m_nPort(0),
      m_qwPartLength(0),
      m_hNotifyWnd(nullptr),
      m_uNotifyMsg(0),
      m_bReload(FALSE),
      m_bStop(FALSE),
      m_pWorker(worker),
      m_bFinalPosted(FALSE),
      m_bStreamEnded(FALSE) {}

CLCInstall::~CLCInstall() {
  // The owner stops the run first; should it not, the thread must still not outlive the object.
  if (m_pThread != nullptr) Stop();
}

// Notify reads both fields on the run's thread without a lock, so they are to be set before Start.
void CLCInstall::SetNotifyWindow(HWND window, UINT message) {
  m_hNotifyWnd = window;
  m_uNotifyMsg = message;
}

BOOL CLCInstall::ParseUrl(LPCSTR url) {
  if (url == nullptr) return FALSE;
  DWORD service = 0;
  // Only plain http passes: an https URL parses but has another service number, so it is refused.
  return AfxParseURL(url, service, m_strServer, m_strUrlPath, m_nPort) && service == AFX_INET_SERVICE_HTTP;
}

BOOL CLCInstall::Start(LPCSTR url, CFileException*) {
  // The pointer stays set when DownloadAll returns by itself, so a run that has finished still
  // counts as started here.
  if (m_pThread != nullptr) return FALSE;
  try {
    if (!ParseUrl(url)) return FALSE;
    m_access.SetDirect();
    // Cleared before the thread exists: a stop left from earlier would end the new run at once,
    // and clearing later could wipe out a fresh Cancel.
    m_bStop.store(FALSE);
    return BeginThread();
  } catch (CMemoryException* e) {
    e->Delete();
    return FALSE;
  }
}

BOOL CLCInstall::StartWithProxy(LPCSTR url, CFileException*, LPCSTR proxy, LPCSTR userName, LPCSTR password) {
  if (m_pThread != nullptr) return FALSE;
  try {
    if (!ParseUrl(url)) return FALSE;
    m_access.SetProxy(proxy, userName, password);
    m_bStop.store(FALSE);
    return BeginThread();
  } catch (CMemoryException* e) {
    e->Delete();
    return FALSE;
  }
}

BOOL CLCInstall::BeginThread() {
  m_pThread = BeginOwnedThread(ThreadProc, this);
  return m_pThread != nullptr;
}

UINT CLCInstall::ThreadProc(LPVOID param) {
  static_cast<CLCInstall*>(param)->DownloadAll();
  return 0;
}

void CLCInstall::Cancel() {
  CSingleLock lock(&m_csStop, TRUE);
  // The release store pairs with the acquire load in StopRequested. The thread is not waited for,
  // so m_pThread stays set.
  m_bStop.store(TRUE, std::memory_order_release);
}

void CLCInstall::Stop() {
  // The flag must be set before the wait, which would otherwise last until the whole download is
  // done.
  m_bStop.store(TRUE, std::memory_order_release);
  EndOwnedThread(m_pThread);
}

void CLCInstall::Notify(UINT code, LONG value) {
  // One final code per run, and nothing after it.
  if (m_bFinalPosted) return;
  // Marked even when there is no window, because WriteData and the read loop of FetchPartSingle
  // take this flag as the sign that the run is over.
  if (IsFinalCode(code)) m_bFinalPosted = TRUE;
  if (m_hNotifyWnd != nullptr) PostMessage(m_hNotifyWnd, m_uNotifyMsg, code, value);
}

BOOL CLCInstall::WriteData(const void* data, UINT count) {
  if (m_bFinalPosted) return FALSE;
  try {
    m_outputFile.Write(data, count);
  } catch (CFileException* e) {
    Notify(DLNOTIFY_WRITE_FAILED, e->m_cause);
    e->Delete();
    return FALSE;
  }
  return TRUE;
}
