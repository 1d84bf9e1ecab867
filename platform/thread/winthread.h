// Worker threads: CWinThread (worker side) and AfxBeginThread, on std::thread.
//
// CWinThread holds only what a worker thread needs. The user-interface side (m_pMainWnd,
// m_msgCur, Run, PumpMessage, OnIdle, IsIdleMessage, InitInstance, ExitInstance) belongs to the
// user-interface module, which derives its classes (and CWinApp) from CWinThread; the destructor
// is virtual for that.
#pragma once

#include "platform/base/handles.h"
#include "platform/base/object.h"
#include "platform/base/types.h"

#define CREATE_SUSPENDED 0x00000004u

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread : public CObject {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread() noexcept;
  CWinThread(AFX_THREADPROC proc, LPVOID param) noexcept;
  ~CWinThread() override;  // closes m_hThread
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Starts the thread (after ResumeThread when CREATE_SUSPENDED); FALSE on failure.
  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread();
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority();
  operator HANDLE() const noexcept { return m_hThread; }

  // Called on the thread once its procedure returned and its handle is signalled: deletes the
  // object when m_bAutoDelete is set. Nobody may touch an auto-delete object after that.
  virtual void Delete();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;

 protected:
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
};

// A new worker running proc(param); null on failure (fault point "AfxBeginThread", error 8).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);

namespace plat {
// The CWinThread whose procedure runs on the calling thread; null elsewhere (AfxGetThread's
// answer on a worker).
CWinThread* CurrentWorkerThread() noexcept;
}  // namespace plat

// STILL_ACTIVE while the thread runs, then its procedure's result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetCurrentThreadId() noexcept;
// The previous suspend count; (DWORD)-1 with the last error for a handle that cannot resume.
DWORD ResumeThread(HANDLE thread);
// Kept per thread, without effect on scheduling (a process's thread handle may act on them).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
