// Centring spans and sizes, and fitting a size into a box.
#include <gtest/gtest.h>

#include "util/layout.h"

namespace {

// firstA to lastA are the positions in a that the centred span covers, firstB to lastB those in b,
// both ends included. Lengths 10 and 4 leave a slack of 6, so the span lies at 3 to 6 of the
// longer and at 0 to 3 of the shorter.
struct SpanCase {
  int a, b;
  int firstA, firstB, lastA, lastB;
};

TEST(CenterSpans, ShorterLengthLiesCentredInTheLonger) {
  const SpanCase cases[] = {
      {10, 4, 3, 0, 6, 3},  {4, 10, 0, 3, 3, 6}, {5, 5, 0, 0, 4, 4}, {7, 4, 1, 0, 4, 3},  // odd slack rounds down
      {1, 8, 0, 3, 0, 3},   {0, 5, 0, 0, 0, 0},  {5, -1, 0, 0, 0, 0},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
    // No row expects -9, so an output left unwritten fails. That includes the rows with a length
    // of 0 or less, where all four must be set to 0.
    int firstA = -9, firstB = -9, lastA = -9, lastB = -9;
    CenterSpans(c.a, c.b, firstA, firstB, lastA, lastB);
    EXPECT_EQ(firstA, c.firstA);
    EXPECT_EQ(firstB, c.firstB);
    EXPECT_EQ(lastA, c.lastA);
    EXPECT_EQ(lastB, c.lastB);
  }
}

struct FitCase {
  int w, h, maxW, maxH;
  CSize expected;
};

// The smaller of maxW / w and maxH / h scales both sides: 300x200 into 100x100 takes 1/3 from the
// width, and the height becomes 66.67, so 67. A side of 0 in the size or the box gives 0x0.
TEST(FitSizeKeepAspect, ScalesDownToTheTighterSide) {
  const FitCase cases[] = {
      {200, 100, 100, 100, CSize(100, 50)},
      {100, 200, 100, 100, CSize(50, 100)},
      {80, 60, 100, 100, CSize(80, 60)},   // fits: unchanged
      {100, 100, 100, 100, CSize(100, 100)},
      {300, 200, 100, 100, CSize(100, 67)},  // 66.67 rounds to the nearest
      {200, 300, 100, 100, CSize(67, 100)},
      {400, 200, 100, 50, CSize(100, 50)},   // equal ratios take the width
      {0, 10, 100, 100, CSize(0, 0)},
      {10, 10, 100, 0, CSize(0, 0)},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.maxW << "x" << c.maxH);
    EXPECT_EQ(FitSizeKeepAspect(c.w, c.h, c.maxW, c.maxH), c.expected);
  }
}

struct CenterCase {
  CRect rect;
  CSize size;
  CRect expected;
};

// Right and bottom lie one past the last pixel, unlike the last positions of CenterSpans: 4 in 11
// leaves 7, half of it is 3, so the edges are 3 and 7. Each axis is handled by itself, so a size
// too wide can still be centred down the rectangle.
TEST(CenterSizeInRect, CentresWhereTheRectangleIsLarger) {
  const CenterCase cases[] = {
      {CRect(10, 20, 110, 70), CSize(30, 10), CRect(45, 40, 75, 50)},
      {CRect(0, 0, 11, 11), CSize(4, 4), CRect(3, 3, 7, 7)},           // odd slack truncates
      {CRect(10, 20, 40, 30), CSize(50, 4), CRect(10, 23, 40, 27)},    // too wide: its own edges across
      {CRect(10, 20, 40, 30), CSize(30, 10), CRect(10, 20, 40, 30)},   // exact
      {CRect(10, 20, 10, 30), CSize(5, 5), CRect(0, 0, 0, 0)},         // empty rectangle
      {CRect(0, 0, 50, 50), CSize(0, 5), CRect(0, 0, 0, 0)},
  };
  for (const CenterCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
    EXPECT_EQ(CenterSizeInRect(c.rect, c.size), c.expected);
  }
}

}  // namespace
