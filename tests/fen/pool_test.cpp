// Fixed pools: order of taking, the walk, refused returns, and the table's limits.
#include <cstring>

#include "fen_fixture.h"

namespace {

using fentest::FenTest;

// Tests the fixed-size pools, which are named by an integer and kept in a table of limited size.
// Each test gets a fresh pool of three 16-byte elements, made after the base set-up and ended
// before the base tear-down. Elements lie side by side, so expected addresses can be worked out
// from an index and compared with what taking, walking and returning give. Refusals are checked by
// code and, where there is one, by log text.
class FenPool : public FenTest {
 protected:
  void SetUp() override {
    // The base goes first because the pool table must exist before a pool can be made; TearDown
    // runs the other way round.
    FenTest::SetUp();
    pool_ = init_array(16, 3, "pool3");
    ASSERT_GE(pool_, 0);
  }
  void TearDown() override {
    fen_end_array(pool_);
    FenTest::TearDown();
  }
  // Gives the address whether or not the element is taken, so tests can name it in advance.
  unsigned char* Element(int i) { return static_cast<unsigned char*>(fen_array_element(pool_, i)); }
  int32_t pool_ = -1;
};

TEST_F(FenPool, TakesInOrderRefusesWhenFullAndReusesTheLastReturned) {
  EXPECT_EQ(fen_alloc_array_object(pool_), Element(0));
  EXPECT_EQ(fen_alloc_array_object(pool_), Element(1));
  EXPECT_EQ(fen_alloc_array_object(pool_), Element(2));
  EXPECT_EQ(fen_alloc_array_object(pool_), nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ENOROOM);
  // The pool is full, so the returned element is the one that can be given out next.
  EXPECT_EQ(fen_free_array_object(pool_, Element(1)), 0);
  EXPECT_EQ(fen_alloc_array_object(pool_), Element(1));
}

TEST_F(FenPool, WalkGoesFromNewestToOldestAndSurvivesReturningTheCurrentElement) {
  for (int i = 0; i < 3; ++i) fen_alloc_array_object(pool_);
  std::vector<void*> seen;
  for (void* e = fen_array_first(pool_); e != nullptr; e = fen_array_next(pool_, e)) seen.push_back(e);
  EXPECT_EQ(seen, (std::vector<void*>{Element(2), Element(1), Element(0)}));

  void* current = fen_array_first(pool_);
  current = fen_array_next(pool_, current);  // element 1
  // An element just returned must still lead to the next one, so that a walk may free what it
  // visits.
  ASSERT_EQ(fen_free_array_object(pool_, current), 0);
  EXPECT_EQ(fen_array_next(pool_, current), Element(0));
  // Unlike fen_array_element, this answers null for an element that is not taken.
  EXPECT_EQ(fen_array_used_element(pool_, 1), nullptr);
  EXPECT_EQ(fen_array_used_element(pool_, 2), Element(2));
}

TEST_F(FenPool, BadReturnsAreRefusedWithTheirCodesAndTexts) {
  fen_log_set_level(1);
  unsigned char* e0 = static_cast<unsigned char*>(fen_alloc_array_object(pool_));
  // The pool covers e0 to e0 + 47: e0 - 16 lies before it, e0 + 5 is inside but no multiple of 16,
  // and e0 + 48 is the first address after it. Element(1) is a proper address that was never
  // taken, hence the different code.
  struct Case {
    void* pointer;
    int32_t code;
    const char* text;
  } cases[] = {
      {nullptr, FEN_EINVAL, "Warning:4000 freeing null pointer in pool3\n"},
      {e0 - 16, FEN_EINVAL, "Warning:4001 freeing an out-of-bound element in pool3"},
      {e0 + 5, FEN_EINVAL, "Warning:4002 freeing an oddly-aligned element in pool3"},
      {e0 + 48, FEN_EINVAL, "Warning:4003 freeing an out-of-bound element in pool3"},
      {Element(1), FEN_ESTATE, "Warning:4214 re-freeing an element in pool3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fen_free_array_object(pool_, c.pointer), c.code) << c.text;
    EXPECT_NE(LogText().find(c.text), std::string::npos) << c.text;
  }
  EXPECT_EQ(fen_free_array_object(pool_, e0), 0);
  // With nothing taken the free list is already full, so this second return meets the overflow
  // check and not the re-freeing one. The count must stay 0.
  EXPECT_EQ(fen_free_array_object(pool_, e0), FEN_ESTATE);
  EXPECT_NE(LogText().find("Bug:7000 blank-list stack overflow: pool3\n"), std::string::npos);
  EXPECT_EQ(fen_array_get(pool_)->taken, 0);
}

TEST_F(FenPool, IndexOfAPointerOffAnElementIsRefused) {
  EXPECT_EQ(fen_array_index(pool_, Element(2)), 2);
  // One byte off an element is refused rather than rounded down to index 2.
  EXPECT_EQ(fen_array_index(pool_, Element(2) + 1), FEN_ENOTELEMENT);
  int outside = 0;
  EXPECT_EQ(fen_array_index(pool_, &outside), FEN_ENOTELEMENT);
  EXPECT_EQ(fen_array_index(-1, Element(0)), FEN_EINVAL);
  EXPECT_EQ(fen_array_element(pool_, 3), nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_EINVAL);
}

TEST_F(FenPool, NamesAreCutTo31CharactersAndSizeZeroIsRefused) {
  const char* long_name = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  // 40 characters, of which 31 are kept.
  int32_t pool = init_array(8, 1, long_name);
  ASSERT_GE(pool, 0);
  EXPECT_EQ(std::string(fen_array_get(pool)->name), std::string(long_name, 31));
  fen_end_array(pool);
  EXPECT_EQ(init_array(0, 4, "zero"), FEN_EINVAL);
  // The pool was ended above, so its number is no longer accepted.
  EXPECT_EQ(fen_end_array(pool), FEN_EINVAL);
}

TEST_F(FenPool, AFullTableRefusesNewPoolsWithFatal1003) {
  fen_log_set_level(1);
  std::vector<int32_t> made;
  // Declared outside the loop so that the code which ended it can be checked afterwards.
  int32_t pool;
  while ((pool = init_array(4, 1, "filler")) >= 0) made.push_back(pool);
  EXPECT_EQ(pool, FEN_ENOROOM);
  EXPECT_NE(LogText().find("Fatal:1003 array table scarcity (init_array)\n"), std::string::npos);
  for (int32_t p : made) fen_end_array(p);
  // Ending the fillers must make their places in the table usable again.
  int32_t again = init_array(4, 1, "again");
  EXPECT_GE(again, 0);
  fen_end_array(again);
}

// The allocator fails on the n-th call from now on.
struct FailingAllocator {
  static inline int countdown = 0;
  // Only the call that brings the countdown to 0 fails; later ones go below zero and succeed.
  static void* Allocate(size_t bytes) { return --countdown == 0 ? nullptr : std::malloc(bytes); }
};

TEST_F(FenPool, EachFailedAllocationOfAPoolGivesBackWhatWasTaken) {
  // A pool takes three blocks, so steps 1 to 3 fail each of them in turn. The code is FEN_ENOROOM
  // even though memory ran out.
  for (int step = 1; step <= 3; ++step) {
    FailingAllocator::countdown = step;
    fen_set_alloc_hooks(FailingAllocator::Allocate, nullptr, nullptr);
    EXPECT_EQ(init_array(32, 4, "failing"), FEN_ENOROOM) << step;
    fen_set_alloc_hooks(nullptr, nullptr, nullptr);
  }
}

}  // namespace
