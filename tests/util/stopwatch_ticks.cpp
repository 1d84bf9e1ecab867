// The stopwatch and the tick difference over the wrapping 32-bit tick count.
#include <gtest/gtest.h>

#include <thread>

#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "util/stopwatch.h"

namespace {

class StopwatchTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }
};

TEST(GetTickDiff, CountsAcrossTheWrapOneShort) {
  struct Row {
    DWORD earlier, later, diff;
  };
  const Row rows[] = {
      {100, 250, 150},
      {250, 250, 0},
      {0, 0xFFFFFFFF, 0xFFFFFFFF},
      {0xFFFFFFFF - 255, 16, 271},
      {0xFFFFFFFF, 0, 0},
      {0xFFFFF000, 0x1000, 0x1FFF},
  };
  for (const Row& r : rows) EXPECT_EQ(GetTickDiff(r.earlier, r.later), r.diff) << r.earlier << " " << r.later;
}

TEST_F(StopwatchTest, RunningStopwatchCountsAcrossTheWrap) {
  plat::test::UseClock(plat::ClockMode::Frozen, 0xFFFFF000);
  CStopwatch watch;
  watch.Start();
  plat::test::Advance(0xFFF);
  EXPECT_EQ(watch.GetElapsedMs(), 0xFFFu);
  // The reading after the wrap follows the tick-difference rule.
  plat::test::Advance(0x1001);
  EXPECT_EQ(watch.GetElapsedMs(), 0x1FFFu);
  EXPECT_EQ(watch.GetElapsedSeconds(), 8u);
}

TEST_F(StopwatchTest, StoppedStopwatchKeepsItsTime) {
  plat::test::UseClock(plat::ClockMode::Frozen, 1000);
  CStopwatch watch;
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.GetElapsedMs(), 0u);
  watch.Start();
  plat::test::Advance(2500);
  EXPECT_EQ(watch.GetElapsedMs(), 2500u);
  // Only a reading while running counts: stopping brings nothing up to date.
  plat::test::Advance(700);
  watch.Stop();
  plat::test::Advance(5000);
  EXPECT_EQ(watch.GetElapsedMs(), 2500u);
  EXPECT_EQ(watch.GetElapsedMs(), 2500u);
  EXPECT_EQ(watch.GetElapsedSeconds(), 2u);
  // Starting again adds to the time so far.
  watch.Start();
  plat::test::Advance(600);
  EXPECT_EQ(watch.GetElapsedMs(), 3100u);
  EXPECT_TRUE(watch.IsRunning());
}

TEST_F(StopwatchTest, RestartZeroesAndKeepsTheRunningState) {
  plat::test::UseClock(plat::ClockMode::Frozen, 0);
  CStopwatch watch;
  watch.Start();
  plat::test::Advance(61000);
  watch.Restart();
  EXPECT_TRUE(watch.IsRunning());
  plat::test::Advance(400);
  EXPECT_EQ(watch.GetElapsedMs(), 400u);

  watch.Stop();
  watch.Restart();
  plat::test::Advance(5000);
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.GetElapsedSeconds(), 0u);
}

// The busy waits end once the clock has moved far enough; here another thread moves it.
TEST_F(StopwatchTest, BusyWaitsEndWhenTheTimeHasPassed) {
  plat::test::UseClock(plat::ClockMode::Frozen, 5000);
  std::thread mover([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plat::test::Advance(299);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plat::test::Advance(1);
  });
  EXPECT_EQ(WaitMilliseconds(300), 300u);
  mover.join();

  std::thread seconds([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plat::test::Advance(2500);
  });
  EXPECT_EQ(WaitSeconds(2), 2u);
  seconds.join();
}

}  // namespace
