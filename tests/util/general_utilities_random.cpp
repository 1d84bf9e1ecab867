// Random numbers from the C library's generator: seeding from the tick count, and 0 to n.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/crt.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "util/tick_random.h"

namespace {

std::vector<int> Draws(int n, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(RandomUpTo(n));
  return out;
}

TEST(SeedRandomFromTicks, SeedsWithTheTickCount) {
  plat::test::UseClock(plat::ClockMode::Virtual, 123456);
  SeedRandomFromTicks();
  std::vector<int> seeded = Draws(1000, 20);
  crt_srand(123456);
  EXPECT_EQ(Draws(1000, 20), seeded);
  plat::test::Advance(1);
  SeedRandomFromTicks();
  EXPECT_NE(Draws(1000, 20), seeded);
  plat::test::Reset();
}

// Seeds the generator so that its next value is r.
void SeekTo(int r) {
  crt_srand(1);
  int steps = 0;
  while (crt_rand() != r) ++steps;
  crt_srand(1);
  for (int i = 0; i < steps; ++i) crt_rand();
}

struct ScaleCase {
  int r, n, value;
};

TEST(RandomUpTo, ScalesTheGeneratorToZeroThroughN) {
  const ScaleCase cases[] = {
      {0, 65535, 0},       {1, 0, 0},
      {16383, 1, 0},       {16384, 1, 1},
      {32767, 32767, 32767},  // n itself is reached up to 32767
      {32767, 65535, 65534},
      {32767, 100000, 99997}, {32767, 2147483647, 2147418112},  // no overflow past 65535
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << ", n " << c.n);
    SeekTo(c.r);
    EXPECT_EQ(RandomUpTo(c.n), c.value);
  }
}

TEST(RandomUpTo, StaysWithinZeroThroughN) {
  crt_srand(7);
  const int ns[] = {0, 6, 65535, 1000000, 2147483647};
  for (int n : ns) {
    for (int i = 0; i < 2000; ++i) {
      int value = RandomUpTo(n);
      ASSERT_GE(value, 0) << n;
      ASSERT_LE(value, n) << n;
    }
  }
}

}  // namespace
