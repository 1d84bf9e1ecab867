// The scrambler's 521-word generator: its lag relations and its fixed word x[0].
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "util/random521.h"

namespace {

struct Destroy {
  void operator()(Random521* g) const { Random521Destroy(g); }
};
using Generator = std::unique_ptr<Random521, Destroy>;

std::vector<std::uint32_t> Outputs(std::uint32_t seed, size_t count) {
  Generator g(Random521Create(seed));
  std::vector<std::uint32_t> out;
  for (size_t i = 0; i < count; ++i) out.push_back(Random521Rand(g.get()));
  return out;
}

}  // namespace

TEST(Random521, FirstAnd522ndOutputsAreBothX0) {
  for (std::uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
    const std::vector<std::uint32_t> o = Outputs(seed, 3 * 521 + 1);
    EXPECT_EQ(o[0], o[521]) << seed;
    EXPECT_EQ(o[0], o[1042]) << seed;
    EXPECT_NE(o[1], o[522]) << seed;
  }
}

TEST(Random521, EachRefreshFollowsTheLag32Recurrence) {
  // Outputs come a block of 521 words per refresh: y[i] = x[i] ^ x[i+489] for 1 <= i < 32 and
  // y[i] = x[i] ^ y[i-32] above, where x is the block before.
  const std::vector<std::uint32_t> o = Outputs(12345, 4 * 521);
  for (size_t block = 1; block < 4; ++block) {
    const std::uint32_t* x = &o[(block - 1) * 521];
    const std::uint32_t* y = &o[block * 521];
    EXPECT_EQ(y[0], x[0]);
    for (size_t i = 1; i < 32; ++i) ASSERT_EQ(y[i], x[i] ^ x[i + 489]) << block << ":" << i;
    for (size_t i = 32; i < 521; ++i) ASSERT_EQ(y[i], x[i] ^ y[i - 32]) << block << ":" << i;
  }
}

TEST(Random521, SeedingFillsTheWordsAndStirsThreeTimes) {
  Generator g(Random521Create(77));
  EXPECT_EQ(g->index, 520);
  Random521 again{};
  Random521Seed(&again, 77);
  EXPECT_EQ(std::vector<std::uint32_t>(again.x, again.x + 521), std::vector<std::uint32_t>(g->x, g->x + 521));
  Random521Refresh(&again);
  EXPECT_EQ(Random521Next(g.get()), again.x[0]);
  EXPECT_EQ(Random521Next(g.get()), again.x[1]);
  EXPECT_EQ(g->index, 1);
}

TEST(Random521, SameSeedSameSequenceOtherSeedOther) {
  EXPECT_EQ(Outputs(99, 600), Outputs(99, 600));
  EXPECT_NE(Outputs(99, 600), Outputs(100, 600));
  // A low-byte stream must not be constant: the scrambler XORs with it.
  const std::vector<std::uint32_t> o = Outputs(0, 1000);
  std::vector<int> seen(256);
  for (std::uint32_t v : o) seen[v & 0xFF] = 1;
  int distinct = 0;
  for (int s : seen) distinct += s;
  EXPECT_GT(distinct, 200);
}
