// Worker threads on std::thread.
#include "platform/thread/winthread.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/base/fatal.h"
#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/thread/thread_object.h"

IMPLEMENT_DYNAMIC(CWinThread, CObject)

namespace {

// Starts at 1 because 0 in t_threadId means that no id has been given yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
// Used only on threads without a ThreadObject, such as the main thread.
thread_local int t_priority = THREAD_PRIORITY_NORMAL;
thread_local CWinThread* t_currentThread = nullptr;
// The kernel object of a thread of ours, for the pseudo handle; held by the thread's own closure.
thread_local plat::detail::ThreadObject* t_currentObject = nullptr;

bool IsCurrentThreadPseudo(HANDLE thread) noexcept { return thread == GetCurrentThread(); }

// Accepts the range from lowest to highest and the two values outside it; with Win32's numbers, -2
// to 2, -15 and 15 pass and 3 fails.
bool IsValidPriority(int priority) noexcept {
  return (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
         priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
}

}  // namespace

namespace plat::detail {

// A count of 1 returns 1 and wakes the thread; a count of 0 returns 0 and stays 0, so extra calls
// cannot make it wrap.
DWORD ThreadObject::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  DWORD previous = suspendCount_;
  if (suspendCount_ > 0 && --suspendCount_ == 0) resumed_.notify_all();
  return previous;
}

BOOL ThreadObject::SetPriority(int priority) {
  if (!IsValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  priority_ = priority;
  return TRUE;
}

// Checking the count under the mutex covers a resume that came before the thread got here: it then
// passes without waiting.
void ThreadObject::WaitUntilResumed() {
  std::unique_lock<std::mutex> lock(mutex_);
  resumed_.wait(lock, [this] { return suspendCount_ == 0; });
}

void ThreadObject::Finish(DWORD exitCode) {
  // Stored before the signal, so whoever sees the handle signalled reads the final code and not
  // STILL_ACTIVE.
  exitCode_ = exitCode;
  finished_.Set();
}

}  // namespace plat::detail

namespace plat {
CWinThread* CurrentWorkerThread() noexcept { return t_currentThread; }
}  // namespace plat

CWinThread::CWinThread() noexcept = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) noexcept : m_pfnThreadProc(proc), m_pThreadParams(param) {}

// Closing the handle does not stop the thread, which still uses this object; a kept object may be
// deleted only once its handle is signalled.
CWinThread::~CWinThread() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  if ((flags & ~CREATE_SUSPENDED) != 0) plat::FatalError("CreateThread: only CREATE_SUSPENDED is supported");
  if (m_pfnThreadProc == nullptr) plat::FatalError("CreateThread: a worker thread needs a procedure");
  // One object starts one thread: a second call fails and leaves the first thread's handle and id
  // alone.
  if (m_hThread != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<plat::detail::ThreadObject> object;
  try {
    // The suspend count starts at 1 for CREATE_SUSPENDED, so one Resume lets the procedure run.
    object = std::make_shared<plat::detail::ThreadObject>((flags & CREATE_SUSPENDED) != 0 ? 1 : 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  DWORD id = g_nextThreadId++;
  HANDLE handle = plat::NewHandle(object);
  // Set before the thread starts: an auto-delete object may be gone as soon as it does.
  m_hThread = handle;
  m_nThreadID = id;
  try {
    // The closure shares ownership of the kernel object, so it survives a closed handle, but it
    // holds the CWinThread only as a plain pointer.
    std::thread([this, object, id] {
      // Makes GetCurrentThreadId on the worker agree with m_nThreadID.
      t_threadId = id;
      object->WaitUntilResumed();
      t_currentThread = this;
      t_currentObject = object.get();
      UINT exitCode = 0;
      try {
        exitCode = m_pfnThreadProc(m_pThreadParams);
      } catch (...) {
        plat::FatalError("an exception escaped a thread procedure");
      }
      // The owner of a kept object may delete it as soon as the handle is signalled.
      const bool autoDelete = m_bAutoDelete != FALSE;
      // Must come before Finish, after which a kept CWinThread may already be gone and the pointer
      // would dangle.
      t_currentThread = nullptr;
      object->Finish(exitCode);
      if (autoDelete) Delete();
    }).detach();
  } catch (const std::system_error&) {
    // No thread was started: clearing the member keeps the destructor from closing the same handle
    // twice.
    m_hThread = nullptr;
    m_nThreadID = 0;
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

// Being virtual, it lets a derived class change the clean-up; after the delete no member may be
// used.
void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
  if (plat::fault::Hit("AfxBeginThread")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* thread = new (std::nothrow) CWinThread(proc, param);
  if (thread == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Always created suspended, so that the priority is in place before the procedure runs and an
  // auto-delete object cannot vanish before the calls below are done.
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  // With flags 0 the count goes from 1 to 0 here. From then on an auto-delete worker may finish
  // and delete itself, even before the caller gets the pointer; to keep the object, start it
  // suspended and clear m_bAutoDelete before resuming.
  if ((flags & CREATE_SUSPENDED) == 0) thread->ResumeThread();
  return thread;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The pseudo handle means the calling thread, which is by definition still running.
  if (IsCurrentThreadPseudo(thread)) {
    *exitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto object = plat::HandleObjectAs<plat::detail::ThreadObject>(thread, plat::HandleKind::Thread);
  if (object == nullptr) return FALSE;
  *exitCode = object->ExitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() noexcept {
  // Threads not started by CreateThread get their id on first asking, from the same counter as the
  // workers.
  if (t_threadId == 0) t_threadId = g_nextThreadId++;
  return t_threadId;
}

DWORD ResumeThread(HANDLE thread) {
  // A thread that can make this call is not suspended, so its previous count is 0.
  if (IsCurrentThreadPseudo(thread)) return 0;
  std::shared_ptr<plat::KernelObject> object = plat::HandleObject(thread);
  return object != nullptr ? object->Resume() : static_cast<DWORD>(-1);
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  // On a worker the pseudo handle leads to the same object as the real handle, so a priority set
  // through one is read through the other.
  if (IsCurrentThreadPseudo(thread) && t_currentObject != nullptr) return t_currentObject->SetPriority(priority);
  if (IsCurrentThreadPseudo(thread)) {
    if (!IsValidPriority(priority)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    t_priority = priority;
    return TRUE;
  }
  std::shared_ptr<plat::KernelObject> object = plat::HandleObject(thread);
  // Virtual dispatch lets other kinds of handle give their own answer.
  return object != nullptr ? object->SetPriority(priority) : FALSE;
}

int GetThreadPriority(HANDLE thread) {
  if (IsCurrentThreadPseudo(thread)) return t_currentObject != nullptr ? t_currentObject->GetPriority() : t_priority;
  std::shared_ptr<plat::KernelObject> object = plat::HandleObject(thread);
  return object != nullptr ? object->GetPriority() : THREAD_PRIORITY_ERROR_RETURN;
}
