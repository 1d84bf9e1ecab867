// The layer clock: modes, skips deadline by deadline, frozen sleeps, the user-interface hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "platform/time/clock.h"

namespace {

// Exercises the clock in its real, virtual and frozen modes, mostly by letting threads wait on it
// and then skipping time by hand. A test first selects the mode, starts its waiters, holds until
// their waits are registered and only then advances, because a deadline counts from the moment of
// registration. Hooks stand in for a user-interface loop with a timer. The mode and the hooks are
// shared by the process, so they are cleared after each fixture test.
class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::clock::SetPumpHook(nullptr);
    plat::clock::SetDeadlineHook(nullptr);
    plat::test::Reset();
  }
};

// Waits (in real time) until that many threads have registered a wait with the clock.
void AwaitPendingWaits(std::size_t count = 1) {
  while (plat::clock::PendingWaitCount() < count) std::this_thread::yield();
}

TEST_F(ClockTest, StopwatchSurvivesTheTickWrap) {
  plat::test::UseClock(plat::ClockMode::Frozen, 0xFFFFF000u);
  DWORD start = GetTickCount();
  EXPECT_EQ(start, 0xFFFFF000u);
  // The start lies 0x1000 below the 32-bit limit, so this skip reaches zero and goes 250 further.
  plat::test::Advance(0x1000 + 250);
  DWORD now = GetTickCount();
  EXPECT_EQ(now, 250u);                       // wrapped
  EXPECT_EQ(now - start, 0x1000u + 250u);     // the stopwatch's unsigned difference still holds
  // The clock's own count starts at zero whatever the first tick was, and does not wrap with it:
  // 4096 plus 250 is 4346.
  EXPECT_EQ(plat::clock::Now(), 0x1000u + 250u);
}

TEST_F(ClockTest, FrozenWorkerSleepEndsOnlyWhenASkipReachesIt) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  std::atomic<bool> woke{false};
  std::thread worker([&] {
    Sleep(1000);
    woke = true;
  });
  AwaitPendingWaits();
  // One millisecond short of the deadline, the sleeper must still be held.
  plat::test::Advance(999);
  EXPECT_FALSE(woke.load());
  plat::test::Advance(1);
  // A skip returns once the waits it released have woken; the flag follows at once.
  worker.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(plat::clock::Now(), 1000u);
}

TEST_F(ClockTest, SkipReleasesEachSleeperAtItsOwnDeadline) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  std::atomic<bool> woke[3] = {false, false, false};
  std::vector<std::thread> sleepers;
  const DWORD delays[] = {100, 200, 300};
  for (int i = 0; i < 3; ++i) {
    sleepers.emplace_back([&, i] {
      Sleep(delays[i]);
      woke[i] = true;
    });
  }
  // All three must be registered at time 0, or their deadlines would shift with the first skip.
  AwaitPendingWaits(3);
  EXPECT_EQ(plat::clock::NextDeadline(), 100u);
  // Passes the deadline at 100 but not the one at 200, so just the first sleeper may wake.
  plat::test::Advance(150);
  sleepers[0].join();
  EXPECT_TRUE(woke[0].load());
  EXPECT_FALSE(woke[1].load());
  EXPECT_EQ(plat::clock::NextDeadline(), 200u);
  plat::test::Advance(1000);  // passes both remaining deadlines in one skip
  sleepers[1].join();
  sleepers[2].join();
  EXPECT_TRUE(woke[2].load());
  // The two skips of 150 and 1000 add up, however many deadlines lay in between.
  EXPECT_EQ(plat::clock::Now(), 1150u);
  EXPECT_EQ(plat::clock::PendingWaitCount(), 0u);
}

TEST_F(ClockTest, VirtualTimeIsRealTimePlusSkips) {
  plat::test::UseClock(plat::ClockMode::Virtual, 5000);
  plat::clock::Millis before = plat::clock::Now();
  plat::test::Advance(60000);
  plat::clock::Millis after = plat::clock::Now();
  EXPECT_GE(after - before, 60000u);
  // Real time keeps running in this mode, so the upper bound leaves ten seconds for a slow
  // machine.
  EXPECT_LT(after - before, 70000u);
  // The tick count began at 5000, and the skip adds 60000.
  EXPECT_GE(GetTickCount(), 65000u);
}

TEST_F(ClockTest, RealClockRefusesSkips) {
  plat::test::UseClock(plat::ClockMode::Real);
  EXPECT_FALSE(plat::clock::Skip(10));
  // The clock itself only returns false, while the test helper turns the refusal into an
  // exception.
  EXPECT_THROW(plat::test::Advance(10), std::logic_error);
}

TEST_F(ClockTest, TimedWaitOnAConditionIsReleasedBySkips) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  std::atomic<int> outcome{-1};
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition never becomes true, so the wait can end only at its deadline, giving 0. Until
    // then the outcome stays at -1.
    outcome = plat::clock::WaitUntil(lock, cv, plat::clock::DeadlineAfter(500), [&] { return ready; }) ? 1 : 0;
  });
  AwaitPendingWaits();
  EXPECT_EQ(plat::clock::NextDeadline(), 500u);
  plat::test::Advance(499);
  EXPECT_EQ(outcome.load(), -1);
  plat::test::Advance(1);
  waiter.join();
  EXPECT_EQ(outcome.load(), 0);  // the deadline passed first
}

// The hooks are plain functions without a context argument, so their state lives in globals that
// each test sets again before use.
plat::clock::Millis g_timerDeadline = plat::clock::kNever;
std::vector<plat::clock::Millis> g_pumpedAt;

void PumpTimer() {
  // Notes the time of each call, which lets a test see where a skip stopped to pump.
  g_pumpedAt.push_back(plat::clock::Now());
  if (plat::clock::Now() >= g_timerDeadline) g_timerDeadline += 50;  // the timer fires and restarts
}
// Tells the clock when the timer is due next, so that a skip can stop there.
plat::clock::Millis TimerDeadline() { return g_timerDeadline; }

TEST_F(ClockTest, SkipOnTheUserInterfaceThreadPumpsAtEachTimerDeadline) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  // Marks the calling thread; from here on its skips pump and its sleeps are handled differently
  // from a worker's.
  plat::clock::SetUserInterfaceThread();
  g_timerDeadline = 50;
  g_pumpedAt.clear();
  plat::clock::SetPumpHook(PumpTimer);
  plat::clock::SetDeadlineHook(TimerDeadline);
  EXPECT_EQ(plat::clock::NextDeadline(), 50u);
  plat::test::Advance(175);
  // The skip stops at each timer deadline and once more at its end. Each firing moves the timer on
  // by 50, so after 150 it stands at 200, beyond the 175 reached.
  EXPECT_EQ(g_pumpedAt, (std::vector<plat::clock::Millis>{50, 100, 150, 175}));
  EXPECT_EQ(g_timerDeadline, 200u);
}

TEST_F(ClockTest, FrozenSleepOnTheUserInterfaceThreadMovesTheClockWithoutPumping) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  plat::clock::SetUserInterfaceThread();
  g_pumpedAt.clear();
  plat::clock::SetPumpHook(PumpTimer);
  // A frozen clock moves only when told to, and this thread is the one that would do so. Its sleep
  // therefore advances the time itself instead of waiting.
  Sleep(1000);
  EXPECT_EQ(plat::clock::Now(), 1000u);
  EXPECT_TRUE(g_pumpedAt.empty());
  // A sleep of zero must leave the clock where it is.
  Sleep(0);
  EXPECT_EQ(plat::clock::Now(), 1000u);
}

TEST(ClockSetting, ParsesTheEnvironmentValue) {
  struct Case {
    const char* text;
    bool good;
    plat::ClockMode mode;
    std::optional<DWORD> start;
  } cases[] = {
      {"real", true, plat::ClockMode::Real, std::nullopt},
      {"virtual", true, plat::ClockMode::Virtual, std::nullopt},
      {"virtual:4294963200", true, plat::ClockMode::Virtual, 4294963200u},
      {"frozen:0", true, plat::ClockMode::Frozen, 0u},
      {"frozen:4294967296", false, {}, {}},
      {"frozen:", false, {}, {}},
      {"frozen:-1", false, {}, {}},
      {"real:5", false, {}, {}},
      {"Virtual", false, {}, {}},
      {"", false, {}, {}},
  };
  // A start tick has to fit 32 bits: 4294963200 does, while 4294967296 is one past the largest
  // value. Only virtual and frozen accept a start, the colon needs a number after it, and mode
  // names are case-sensitive.
  for (const Case& c : cases) {
    std::string error;
    auto setting = plat::clock::ParseSetting(c.text, &error);
    ASSERT_EQ(setting.has_value(), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(setting->mode, c.mode) << c.text;
      EXPECT_EQ(setting->startTick, c.start) << c.text;
      EXPECT_TRUE(error.empty());
    } else {
      // The message has to name the variable, so that a user can tell which setting was refused.
      EXPECT_NE(error.find("STARTER_CLOCK"), std::string::npos) << c.text;
    }
  }
}

TEST(ClockSetting, ConfiguresFromTheEnvironment) {
  setenv("STARTER_CLOCK", "frozen:77", 1);
  std::string error;
  EXPECT_TRUE(plat::clock::ConfigureFromEnvironment(&error));
  EXPECT_EQ(plat::clock::Mode(), plat::ClockMode::Frozen);
  EXPECT_EQ(GetTickCount(), 77u);
  EXPECT_STREQ(plat::clock::ModeName(plat::clock::Mode()), "frozen");
  setenv("STARTER_CLOCK", "sometimes", 1);
  EXPECT_FALSE(plat::clock::ConfigureFromEnvironment(&error));
  // A refused value is quoted back in the message.
  EXPECT_NE(error.find("sometimes"), std::string::npos);
  // The environment belongs to the whole process, so the bad value must not stay behind for later
  // tests.
  unsetenv("STARTER_CLOCK");
  plat::test::Reset();
  EXPECT_EQ(plat::clock::Mode(), plat::ClockMode::Real);
}

}  // namespace
