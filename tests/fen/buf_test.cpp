// Byte buffers: compaction on append, consuming, and buffers without an element.
#include <cstring>

#include "fen_fixture.h"

namespace {

using fentest::FenTest;

// The pool has one element of ten bytes and SetUp gives it to buf_, so each test starts with an
// empty ten-byte buffer on a pool with nothing left to hand out.
class FenBuf : public FenTest {
 protected:
  void SetUp() override {
    FenTest::SetUp();
    pool_ = init_array(10, 1, "buf10");
    ASSERT_GE(pool_, 0);
    ASSERT_EQ(fen_buf_init(&buf_, pool_), 0);
  }
  void TearDown() override {
    fen_buf_free(&buf_);
    fen_end_array(pool_);
    FenTest::TearDown();
  }
  // start 6, end 10 holding "wxyz".
  void HoldAtTheEnd() {
    fen_buf_push(&buf_, "abcdefwxyz", 10);
    fen_buf_shift(&buf_, nullptr, 6);
    ASSERT_EQ(buf_.start, 6);
    ASSERT_EQ(buf_.end, 10);
  }
  int32_t pool_ = -1;
  fen_buf buf_{};
};

TEST_F(FenBuf, AppendThatFitsOnlyAfterCompactionMovesTheHeldBytes) {
  HoldAtTheEnd();
  // The six consumed bytes in front count as room: 10 - 4 held = 6, although end already stands at
  // 10.
  EXPECT_EQ(fen_buf_space(&buf_), 6);
  EXPECT_EQ(fen_buf_push(&buf_, "12345", 5), 5);
  EXPECT_EQ(buf_.start, 0);
  EXPECT_EQ(buf_.end, 9);
  EXPECT_EQ(std::memcmp(buf_.data, "wxyz12345", 9), 0);
}

TEST_F(FenBuf, AppendThatDoesNotFitIsRefusedAfterCompacting) {
  HoldAtTheEnd();
  // 4 held + 7 new = 11 is over the ten bytes. The refusal comes after the move to the front, so
  // start and end change but the held bytes stay.
  EXPECT_EQ(fen_buf_push(&buf_, "1234567", 7), FEN_ENOROOM);
  EXPECT_EQ(buf_.start, 0);
  EXPECT_EQ(buf_.end, 4);
  EXPECT_EQ(fen_buf_push(&buf_, "", 0), 0);
  EXPECT_EQ(buf_.end, 4);
}

TEST_F(FenBuf, ShiftConsumesAtMostWhatIsHeldAndResetsWhenEmpty) {
  fen_buf_push(&buf_, "abc", 3);
  char out[10] = {};
  EXPECT_EQ(fen_buf_shift(&buf_, out, 10), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(buf_.start, 0);
  EXPECT_EQ(buf_.end, 0);
  // An empty buffer gives 0, not an error.
  EXPECT_EQ(fen_buf_shift(&buf_, out, 1), 0);
  fen_buf_push(&buf_, "abcd", 4);
  EXPECT_EQ(fen_buf_shift(&buf_, nullptr, 3), 3);
  unsigned char* front = nullptr;
  int32_t held = 0;
  fen_buf_peek(&buf_, &front, &held);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(*front, 'd');
}

TEST_F(FenBuf, InitOnAFullPoolLeavesNoElementAndFreeingItIsHarmless) {
  fen_buf other{};
  EXPECT_EQ(fen_buf_init(&other, pool_), FEN_ENOROOM);
  EXPECT_EQ(other.data, nullptr);
  fen_buf_free(&other);
  fen_buf_free(&buf_);
  fen_buf_free(&buf_);
  // buf_ was freed twice, yet its element is counted back once. TearDown then frees it a third
  // time.
  EXPECT_EQ(fen_array_get(pool_)->taken, 0);
}

}  // namespace
