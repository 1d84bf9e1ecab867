// Worker threads: suspended starts, kept and auto-deleted objects, exit codes, fault point.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"
#include "platform/thread/sync.h"
#include "platform/thread/wait.h"
#include "platform/thread/winthread.h"

namespace {

// Starts worker threads that leave their traces in a shared structure of atomics, and follows the
// thread object from suspended start to deletion. Threads are created suspended wherever a test
// has to change or read the object first, then resumed and awaited through their handle. An object
// whose automatic deletion is switched off belongs to the test and is deleted there; otherwise it
// deletes itself after its procedure. The structure has to outlive the threads that use it.
struct Work {
  std::atomic<int> runs{0};
  std::atomic<DWORD> threadId{0};
  std::atomic<CWinThread*> self{nullptr};
  CEvent release{FALSE, TRUE};
};

UINT CountRun(LPVOID param) {
  auto* work = static_cast<Work*>(param);
  work->threadId = GetCurrentThreadId();
  work->self = plat::CurrentWorkerThread();
  ++work->runs;
  // Together with the 7 of the other procedure, this gives each one a recognisable exit code.
  return 42;
}

UINT WaitForRelease(LPVOID param) {
  auto* work = static_cast<Work*>(param);
  // Blocks until the test sets the event, which keeps the thread alive for as long as the test
  // needs to look at it.
  work->release.Lock();
  ++work->runs;
  return 7;
}

TEST(AfxBeginThread, SuspendedThreadRunsOnlyAfterResume) {
  Work work;
  CWinThread* thread = AfxBeginThread(CountRun, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // This has to happen while the thread is still suspended. Once it runs, the object could delete
  // itself, and the later uses of its handle and the delete at the end would hit freed memory.
  thread->m_bAutoDelete = FALSE;
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 0), WAIT_TIMEOUT);
  EXPECT_EQ(work.runs.load(), 0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  // A suspended thread has not ended, so its exit code reads as still active.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(thread->ResumeThread(), 1u);
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(work.runs.load(), 1);
  EXPECT_EQ(work.threadId.load(), thread->m_nThreadID);
  // The procedure sees the same object that the starter was given.
  EXPECT_EQ(work.self.load(), thread);
  delete thread;
}

TEST(AfxBeginThread, KeptObjectStaysValidWithItsHandleSignalled) {
  Work work;
  CWinThread* thread = AfxBeginThread(WaitForRelease, &work, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  // The procedure is waiting for its event, so the running thread's handle must not be signalled
  // yet.
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 0), WAIT_TIMEOUT);
  work.release.SetEvent();
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 0), WAIT_OBJECT_0);  // stays signalled
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_NE(thread->m_nThreadID, GetCurrentThreadId());
  delete thread;
}

// Records the deletion of an auto-delete thread object.
class CTrackedThread : public CWinThread {
 public:
  CTrackedThread(AFX_THREADPROC proc, LPVOID param, CEvent* deleted) : CWinThread(proc, param), deleted_(deleted) {}
  // Runs before the base class destructor, so the event is set while the handle may still be open.
  // The event has to outlive the object.
  ~CTrackedThread() override { deleted_->SetEvent(); }

 private:
  CEvent* deleted_;
};

TEST(CWinThread, AutoDeleteObjectDeletesItselfAfterItsProcedure) {
  Work work;
  CEvent deleted(FALSE, TRUE);
  // It must come from the heap, as it deletes itself, and the test never does.
  auto* thread = new CTrackedThread(CountRun, &work, &deleted);
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  HANDLE handle = thread->m_hThread;  // read before the object may go
  // Goes through the copied handle, because the object may vanish as soon as the thread runs.
  EXPECT_EQ(ResumeThread(handle), 1u);
  EXPECT_TRUE(deleted.Lock(INFINITE));
  EXPECT_EQ(work.runs.load(), 1);
  // Its handle goes with it, just after the derived part.
  while (WaitForSingleObject(handle, 0) != WAIT_FAILED) std::this_thread::yield();
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(AfxBeginThread, FaultPointGivesNull) {
  plat::test::Reset();
  plat::test::Fail("AfxBeginThread");
  Work work;
  EXPECT_EQ(AfxBeginThread(CountRun, &work), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // A failed start must not have run the procedure either.
  EXPECT_EQ(work.runs.load(), 0);
  plat::test::Reset();
}

TEST(ThreadPriority, IsKeptWithoutEffect) {
  Work work;
  CWinThread* thread = AfxBeginThread(CountRun, &work, THREAD_PRIORITY_IDLE, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  EXPECT_EQ(GetThreadPriority(thread->m_hThread), THREAD_PRIORITY_IDLE);
  EXPECT_TRUE(SetThreadPriority(thread->m_hThread, THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(thread->GetThreadPriority(), THREAD_PRIORITY_LOWEST);
  // An unknown level is refused.
  EXPECT_FALSE(SetThreadPriority(thread->m_hThread, 99));
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  // Puts the test's own thread back to normal, as later tests run on it too.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  thread->ResumeThread();
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
  // Resuming a null handle reports failure as -1, not as a count of 0.
  EXPECT_EQ(ResumeThread(nullptr), static_cast<DWORD>(-1));
}

}  // namespace
