// Lengths to dots and back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "util/units.h"

namespace {

struct ToDotsCase {
  double length;
  int dpi;
  int dots;
};

// -1.5 in at 3 dpi is -4.5 and gives -4, not -5. Products beyond the int range stop at its ends
// and NaN gives 0, since converting such a double to int directly is undefined in C++.
TEST(InchesToDots, CutsTheFractionTowardZero) {
  const ToDotsCase cases[] = {
      {1.999, 1, 1}, {2.0, 96, 192}, {-1.5, 3, -4}, {0.01, 96, 0}, {1e12, 600, INT_MAX}, {-1e12, 600, INT_MIN},
      {NAN, 96, 0},
  };
  for (const ToDotsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " in at " << c.dpi);
    EXPECT_EQ(InchesToDots(c.length, c.dpi), c.dots);
  }
}

TEST(MmToDots, GoesThroughInches) {
  EXPECT_EQ(MmToDots(25.4, 300), 300);
  EXPECT_EQ(MmToDots(10.0, 96), 37);  // 37.79
  EXPECT_EQ(MmToDots(-10.0, 96), -37);
}

struct FromDotsCase {
  int dots, dpi;
  double length;
};

// The cut goes down and not toward zero as in InchesToDots: -1/3 becomes -0.34.
TEST(DotsToInches, CutsDownToHundredths) {
  const FromDotsCase cases[] = {{1, 3, 0.33}, {2, 3, 0.66}, {96, 96, 1.0}, {-1, 3, -0.34}, {0, 72, 0.0}};
  for (const FromDotsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dots << " at " << c.dpi);
    EXPECT_DOUBLE_EQ(DotsToInches(c.dots, c.dpi), c.length);
  }
}

// Only the millimetres are cut, not the inches on the way: 1 dot at 96 dpi is 0.2646 mm, so 0.26,
// while 0.01 in would give 0.25. The way back is not exact: 10 mm make 37 dots, and these give
// 9.78 mm.
TEST(DotsToMm, CutsDownToHundredths) {
  const FromDotsCase cases[] = {{300, 300, 25.4}, {1, 96, 0.26}, {37, 96, 9.78}, {-1, 96, -0.27}};
  for (const FromDotsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dots << " at " << c.dpi);
    EXPECT_DOUBLE_EQ(DotsToMm(c.dots, c.dpi), c.length);
  }
}

}  // namespace
