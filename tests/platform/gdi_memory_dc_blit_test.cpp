// BitBlt between memory DCs: SRCCOPY clipped to the destination and to the source bitmap.
#include <gtest/gtest.h>

#include <vector>

#include "gdi_memory_dc_support.h"
#include "platform/base/lasterror.h"

namespace {

using gditest::Marked;
using gditest::Surface;

// Copies between small bitmaps in which each source pixel has a colour made from its own position,
// so that a pixel taken from the wrong place shows up. The table test computes the expected colour
// for every target pixel; later tests cover overlapping copies, refused arguments and the other
// drawing calls on a bitmap. This colour fills the targets beforehand. Its blue is 3 while Marked
// uses 7, so an untouched pixel cannot pass for a copied one.
constexpr COLORREF kBackground = RGB(1, 2, 3);

// The right and bottom of changed are exclusive. In the case cut on both sides, source columns 1
// to 3 land on target columns -2 to 0, so only column 0 remains, with all three source rows: {0,
// 0, 1, 3}.
struct BlitCase {
  const char* what;
  int x, y, width, height, xSrc, ySrc;
  RECT changed;  // the destination pixels that receive source pixels
};

// Source 4 x 3, destination 6 x 5.
const BlitCase kBlits[] = {
    {"inside both", 1, 1, 2, 2, 0, 0, {1, 1, 3, 3}},
    {"destination cut at left and top", -1, -1, 3, 3, 0, 0, {0, 0, 2, 2}},
    {"destination cut at right and bottom", 4, 3, 4, 4, 0, 0, {4, 3, 6, 5}},
    {"source cut at right and bottom", 0, 0, 5, 5, 2, 1, {0, 0, 2, 2}},
    {"source cut at left and top", 2, 2, 3, 3, -1, -1, {3, 3, 5, 5}},
    {"cut on both sides at once", -2, 0, 10, 10, 1, 0, {0, 0, 1, 3}},
    {"destination missed", 7, 0, 2, 2, 0, 0, {0, 0, 0, 0}},
    {"source missed", 0, 0, 2, 2, 4, 0, {0, 0, 0, 0}},
    {"nothing to copy", 1, 1, 0, 3, 0, 0, {0, 0, 0, 0}},
};

TEST(GdiMemoryDc, BitBltCopiesOnlyWhatBothBitmapsHold) {
  for (const BlitCase& c : kBlits) {
    SCOPED_TRACE(c.what);
    Surface source(4, 3, 0);
    source.Mark();
    Surface target(6, 5, kBackground);
    // Success is expected even when the blocks miss a bitmap or the width is 0; only a negative
    // extent is an error, as tested below.
    ASSERT_TRUE(target.dc.BitBlt(c.x, c.y, c.width, c.height, &source.dc, c.xSrc, c.ySrc, SRCCOPY));
    // An empty rectangle contains no point, so those cases demand an untouched target.
    CRect changed(c.changed);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 6; ++x) {
        // Goes back from target to source. In the case cut on both sides, target column 0 gives 0
        // + 2 + 1 = 3, the last source column.
        COLORREF expected = changed.PtInRect(CPoint(x, y)) ? Marked(x - c.x + c.xSrc, y - c.y + c.ySrc) : kBackground;
        ASSERT_EQ(target.dc.GetPixel(x, y), expected) << "at " << x << "," << y;
      }
    }
  }
}

TEST(GdiMemoryDc, BitBltWithinOneBitmapCopiesTheOldPixels) {
  // A block moved down and right over itself reads each pixel before it is overwritten.
  Surface surface(5, 5, 0);
  surface.Mark();
  // Copying in place from the top left would overwrite (1, 1) before it is read for (2, 2), and
  // (0, 0) would spread along the diagonal.
  ASSERT_TRUE(surface.dc.BitBlt(1, 1, 4, 4, &surface.dc, 0, 0, SRCCOPY));
  for (int y = 1; y < 5; ++y)
    for (int x = 1; x < 5; ++x) ASSERT_EQ(surface.dc.GetPixel(x, y), Marked(x - 1, y - 1)) << x << "," << y;
  // And back up and left.
  Surface other(5, 5, 0);
  other.Mark();
  // The opposite shift would go wrong if pixels were copied in place from the bottom right.
  ASSERT_TRUE(other.dc.BitBlt(0, 0, 4, 4, &other.dc, 1, 1, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(other.dc.GetPixel(x, y), Marked(x + 1, y + 1)) << x << "," << y;
}

TEST(GdiMemoryDc, BitBltNeedsTwoMemoryDcsAndAnExtent) {
  Surface memory(2, 2, 0);
  // Without CreateCompatibleDC this DC has no bitmap and only records calls, so it can be neither
  // source nor target.
  CDC recording;
  EXPECT_FALSE(memory.dc.BitBlt(0, 0, 1, 1, &recording, 0, 0, SRCCOPY));
  EXPECT_FALSE(recording.BitBlt(0, 0, 1, 1, &memory.dc, 0, 0, SRCCOPY));
  EXPECT_FALSE(memory.dc.BitBlt(0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(memory.dc.BitBlt(0, 0, -1, 1, &memory.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The process itself must end with code 4 and name SRCCOPY on stderr; a FALSE result would not
// pass. The statement runs in a child process.
TEST(GdiMemoryDcDeathTest, BitBltRefusesOtherRasterOperations) {
  EXPECT_EXIT(
      {
        Surface a(1, 1, 0);
        a.dc.BitBlt(0, 0, 1, 1, &a.dc, 0, 0, 0x00EE0086);
      },
      ::testing::ExitedWithCode(4), "SRCCOPY");
}

TEST(GdiMemoryDc, FillSolidRectAndSetPixelStayOnTheBitmap) {
  Surface surface(4, 4, kBackground);
  surface.dc.FillSolidRect(CRect(-5, 2, 2, 9), RGB(9, 9, 9));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(surface.dc.GetPixel(x, y), x < 2 && y >= 2 ? RGB(9, 9, 9) : kBackground) << x << "," << y;
  EXPECT_EQ(surface.dc.SetPixel(3, 0, 0xFF123456), 0x00123456u);  // the top byte is no colour
  EXPECT_EQ(surface.dc.GetPixel(3, 0), 0x00123456u);
  // Column 4 is one past the last of a bitmap four pixels wide.
  EXPECT_EQ(surface.dc.SetPixel(4, 0, 0), CLR_INVALID);
  EXPECT_EQ(surface.dc.GetPixel(0, -1), CLR_INVALID);
  CDC recording;
  EXPECT_EQ(recording.GetPixel(0, 0), CLR_INVALID);
}

TEST(GdiMemoryDc, Draw3dRectPaintsTheEdgesOnTheBitmap) {
  const COLORREF light = RGB(255, 255, 255), dark = RGB(0, 0, 0);
  Surface surface(4, 3, kBackground);
  surface.dc.Draw3dRect(0, 0, 4, 3, light, dark);
  // Top and left in the first colour; bottom and right, corners included, in the second.
  const COLORREF expected[3][4] = {
      {light, light, light, dark},
      {light, kBackground, kBackground, dark},
      {dark, dark, dark, dark},
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.dc.GetPixel(x, y), expected[y][x]) << x << "," << y;
  // Drawing on a memory DC changes pixels and leaves the call list empty.
  EXPECT_TRUE(surface.dc.Calls().empty());
}

}  // namespace
