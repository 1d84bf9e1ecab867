// Critical sections, events and waits.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "platform/thread/interlocked.h"
#include "platform/thread/sync.h"
#include "platform/thread/wait.h"

namespace {

// Checks the locking and waiting primitives, partly on one thread and partly with several threads
// working against each other. Tests that expect a thread to be blocked keep a sentinel in an
// atomic, look at it while the block lasts, then release the thread and join it before the final
// check. The timed wait replaces real time with a frozen clock, so its result does not depend on
// how fast the machine is.
TEST(CriticalSection, IsReentrantThenExcludesOtherThreads) {
  CCriticalSection section;
  CSingleLock outer(&section, TRUE);
  {
    CSingleLock inner(&section, TRUE);  // the serving pass and DeleteAll take it twice
    EXPECT_TRUE(inner.IsLocked());
  }
  std::atomic<bool> entered{false};
  std::thread other([&] {
    CSingleLock lock(&section, TRUE);
    // Set only once the lock is held, so a true value proves that the thread got in.
    entered = true;
  });
  // The other thread must still be blocked while this thread holds the section once more.
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  EXPECT_FALSE(entered.load());
  // The inner lock gave its hold back at the end of its scope, so this frees the last one. Joining
  // the other thread before it would never return.
  outer.Unlock();
  EXPECT_FALSE(outer.IsLocked());
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(CriticalSection, KeepsCountsConsistentUnderContention) {
  CCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CSingleLock lock(&section, TRUE);
        CSingleLock again(&section, TRUE);
        // The counter is a plain long, so two threads inside at once could lose an update and miss
        // the sum of 4 times 10000.
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Event, ManualAndAutoResetAsOneTable) {
  struct Case {
    BOOL manual;
    BOOL initiallySet;
    DWORD firstWait, secondWait;
  } cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},   // stays set until ResetEvent
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},   // releases one waiter
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    // The constructor takes the initial state first and the manual flag second, the reverse of the
    // table's columns.
    CEvent event(c.initiallySet, c.manual);
    EXPECT_EQ(WaitForSingleObject(event.m_hObject, 0), c.firstWait) << c.manual << c.initiallySet;
    EXPECT_EQ(WaitForSingleObject(event.m_hObject, 0), c.secondWait) << c.manual << c.initiallySet;
    event.SetEvent();
    EXPECT_TRUE(event.Lock(0));
    // The first Lock uses up an automatic event, so a second one succeeds only for a manual event.
    EXPECT_EQ(event.Lock(0), c.manual);
    event.ResetEvent();
    EXPECT_FALSE(event.Lock(0));
  }
}

TEST(Event, SetReleasesABlockedWaiter) {
  CEvent event(FALSE, TRUE);
  // The sentinel is a value that a successful wait does not give, so it shows that the waiter is
  // still blocked.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(event.m_hObject, INFINITE); });
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  EXPECT_EQ(result.load(), WAIT_FAILED);
  event.SetEvent();
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST(Event, TimedWaitRunsOnTheFrozenClock) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  CEvent event;
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(event.m_hObject, 500); });
  while (plat::clock::PendingWaitCount() == 0) std::this_thread::yield();
  // By now the wait is registered with its deadline at 500. Advancing earlier would move that
  // deadline along with the clock and leave the waiter hanging.
  plat::test::Advance(499);
  EXPECT_EQ(result.load(), 0xDEADu);
  plat::test::Advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
  // No fixture cleans up here, so the frozen clock has to be undone by hand for later tests.
  plat::test::Reset();
}

TEST(WaitForSingleObject, FailsOnHandlesThatCannotBeWaitedOn) {
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE stale;
  {
    CEvent event;
    // Destroying the event closes its handle, so the copy outlives what it referred to.
    stale = event.m_hObject;
  }
  EXPECT_EQ(WaitForSingleObject(stale, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(stale));
}

}  // namespace

namespace {

TEST(Interlocked, CountsWithoutLosingUpdates) {
  volatile LONG counter = 0;
  volatile LONG total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&total, 2);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(total, 80000);
  // These calls return the value from before the change: 40000 makes way for 5, then adding 3
  // returns 5 and leaves 8.
  EXPECT_EQ(InterlockedExchange(&counter, 5), 40000);
  EXPECT_EQ(InterlockedExchangeAdd(&counter, 3), 5);
  // The new value comes first and the expected one second, so 1 is stored only in the next call,
  // where 8 matches.
  EXPECT_EQ(InterlockedCompareExchange(&counter, 1, 7), 8);  // not equal: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&counter, 1, 8), 8);
  EXPECT_EQ(counter, 1);
}

}  // namespace
