// Downloads one URL over HTTP into a file on a thread of its own, reporting by posted messages
// numbered as the download manager's (util/download_notify_codes.h).
#pragma once

#include <atomic>
#include <memory>

#include "platform/framework.h"
#include "platform/http/http.h"
#include "util/internet_access.h"

class CHTTPBinarySession {
 public:
  CHTTPBinarySession();
  // Stops a transfer the owner left running, then releases the rest.
  virtual ~CHTTPBinarySession();
  CHTTPBinarySession(const CHTTPBinarySession&) = delete;
  CHTTPBinarySession& operator=(const CHTTPBinarySession&) = delete;

  // Asks the transfer to end, waits for its thread without time-out and closes the output file.
  virtual void Stop();
  // Asks the transfer to end and returns at once; it then posts 4.
  virtual void Abort();

  // No window: nothing is posted.
  void SetNotifyWindow(HWND window, UINT message);
  // Requests then also carry INTERNET_FLAG_RELOAD.
  void SetReload(BOOL reload) { m_bReload = reload; }

  // Creates the output file (its failure filled into `error`) and starts the transfer: directly,
  // or through the system's settings (proxy null) or the named "host:port" proxy, whose user and
  // password go only to that proxy. FALSE when the URL is not http, the file cannot be created or
  // no thread could be started.
  BOOL Start(LPCSTR url, LPCSTR filePath, CFileException* error);
  BOOL StartWithProxy(LPCSTR url, LPCSTR filePath, CFileException* error, LPCSTR proxy, LPCSTR userName,
                      LPCSTR password);

 private:
  static UINT ThreadProc(LPVOID param);
  void Run();
  // The transfer proper; answers the final code and value. `closeFile` turns FALSE when the
  // output file is left to Stop.
  UINT Transfer(LONG& value, BOOL& closeFile);
  UINT Receive(CHttpFile& request, LONG& value);
  void PostNotify(UINT code, LONG value);
  BOOL Prepare(LPCSTR url, LPCSTR filePath, CFileException* error);
  BOOL BeginThread();
  // Under the file lock: closes and deletes the output file; FALSE with the cause when the close
  // failed.
  BOOL CloseOutputFile(int& cause);
  BOOL AbortRequested() const { return m_bAbort.load(std::memory_order_acquire); }

  CWinThread* m_pThread;
  std::unique_ptr<CFile> m_pFile;
  CCriticalSection m_csFile;
  CString m_strServer;
  CString m_strObject;
  INTERNET_PORT m_nPort;
  CInternetAccess m_access;
  DWORD m_dwReceived;
  DWORD m_dwReported;
  HWND m_hNotifyWnd;
  UINT m_uNotifyMsg;
  BOOL m_bReload;
  std::atomic<BOOL> m_bAbort;
  CCriticalSection m_csAbort;
};
