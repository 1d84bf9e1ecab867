// The download engine of one download run. Its manager thread opens one internet session and one
// HTTP connection, takes the files to fetch from the install worker's update enumeration and runs
// up to five download jobs at once. It reports only by posting its notification message
// (wParam: a code of util/download_notify_codes.h, lParam: a value), ending every run with exactly
// one final code.
#pragma once

#include <atomic>

#include "install/pending_file.h"
#include "platform/framework.h"
#include "platform/http/http.h"
#include "util/internet_access.h"

class CCheckerCore;
class CCheckFile;
class CLCDownloadJob;
struct CLCInstallTestAccess;

class CLCInstall {
 public:
  // The worker must outlive the object.
  explicit CLCInstall(CCheckerCore* worker);
  // The owner calls Stop first; a manager thread still running is stopped here all the same.
  virtual ~CLCInstall();
  CLCInstall(const CLCInstall&) = delete;
  CLCInstall& operator=(const CLCInstall&) = delete;

  // Asks the run to stop and waits without time-out until the manager thread has ended.
  virtual void Stop();
  // Asks the run to stop and returns at once; the run then ends with code 4.
  virtual void Cancel();

  // No window: nothing is posted.
  void SetNotifyWindow(HWND window, UINT message);
  void SetReload(BOOL reload) { m_bReload = reload; }

  // Start a run for the parts below the URL (http only): directly, or through the system's settings
  // (proxy null) or the named "host:port" proxy with its user and password. The file-exception
  // argument is not used. The proxy's user and password go only to that proxy. FALSE when the URL
  // is refused, a run was already started or no thread could be started.
  BOOL Start(LPCSTR url, CFileException* error);
  BOOL StartWithProxy(LPCSTR url, CFileException* error, LPCSTR proxy, LPCSTR userName, LPCSTR password);

  // The single-connection download's write path and notifications, also used by its receiver.
  BOOL WriteData(const void* data, UINT count);
  void Notify(UINT code, LONG value);
  void NoteStreamEnd() { m_bStreamEnded = TRUE; }

 private:
  friend struct CLCInstallTestAccess;

  static UINT ThreadProc(LPVOID param);
  BOOL ParseUrl(LPCSTR url);
  BOOL BeginThread();
  void DownloadAll();
  void DownloadAllSingle();
  BOOL StopRequested() const { return m_bStop.load(std::memory_order_acquire); }

  // Parts of the run, in the files that hold them (lc_install_run.cpp, lc_install_single.cpp).
  struct RunState;
  BOOL OpenSession(RunState& run, BOOL allTimeouts);
  BOOL ConnectAndFindFolder(RunState& run);
  void RunCycles(RunState& run);
  static void CleanUp(RunState& run);
  BOOL FetchFileSingle(RunState& run, CCheckFile& file);
  BOOL FetchPartSingle(RunState& run, const CString& partName, BOOL compressed);

  CWinThread* m_pThread;
  CString m_strServer;
  CString m_strUrlPath;
  INTERNET_PORT m_nPort;
  CInternetAccess m_access;
  ULONGLONG m_qwPartLength;
  HWND m_hNotifyWnd;
  UINT m_uNotifyMsg;
  BOOL m_bReload;
  std::atomic<BOOL> m_bStop;
  CCriticalSection m_csStop;
  CCheckerCore* m_pWorker;
  CPendingFile m_outputFile;
  // A final code has been posted: nothing follows it.
  BOOL m_bFinalPosted;
  BOOL m_bStreamEnded;
};
