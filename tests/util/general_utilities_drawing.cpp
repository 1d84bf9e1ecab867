// Tiling a bitmap over a rectangle of a memory DC, and the packed bitmap of the dither brush.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/objects.h"
#include "util/drawing.h"

namespace {

// Width and height differ, so swapped axes show, and 10 is no multiple of 3, so a row cannot
// consist of whole tiles only.
constexpr int kTileWidth = 3;
constexpr int kTileHeight = 2;
constexpr int kWidth = 10;
constexpr int kHeight = 8;
constexpr COLORREF kBackground = RGB(200, 200, 200);

// Red tells the column and green the row, so a wrong pixel reveals which tile pixel was drawn.
// None of these colours equals the background.
COLORREF TilePixel(int x, int y) { return RGB(10 + x, 20 + y, 7); }

// A memory DC on a bitmap of its own, filled with one colour.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, width, height);
    old_ = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, fill);
  }
  // Puts the DC's first bitmap back, so that the canvas's own is no longer selected when both
  // members are destroyed.
  ~Canvas() { dc.SelectObject(old_); }
  // Row by row, so pixel (x, y) is at y * kWidth + x. It reads kWidth by kHeight pixels whatever
  // size the constructor was given, so a canvas must have that size.
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(dc.GetPixel(x, y));
    return out;
  }

  CBitmap bitmap;
  CDC dc;

 private:
  CBitmap* old_ = nullptr;
};

// The tile: every pixel its own colour.
class Tile {
 public:
  Tile() {
    std::vector<DWORD> bits;
    for (int y = 0; y < kTileHeight; ++y)
      for (int x = 0; x < kTileWidth; ++x) {
        COLORREF c = TilePixel(x, y);
        // A 32-bit bitmap keeps blue in the lowest byte while a COLORREF keeps red there, so the
        // channels are put together anew: RGB(10, 20, 7) becomes 0x0A1407.
        bits.push_back(static_cast<DWORD>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c));
      }
    bitmap.CreateBitmap(kTileWidth, kTileHeight, 1, 32, bits.data());
  }
  CBitmap bitmap;
};

// The % of C++ keeps the sign of a negative number; this brings it into 0..m-1. Mod(-1, 3) is (-1
// + 3) % 3 = 2.
int Mod(int a, int m) { return ((a % m) + m) % m; }

// Draws on a new canvas each time, so that results can be compared without traces of an earlier
// call.
std::vector<COLORREF> Tiled(const CRect& rect, int xOffset, int yOffset) {
  Tile tile;
  Canvas canvas(kWidth, kHeight, kBackground);
  EXPECT_TRUE(TileBitmap(&canvas.dc, &tile.bitmap, rect, xOffset, yOffset));
  return canvas.Pixels();
}

struct TileCase {
  const char* what;
  CRect rect;
  int xOffset, yOffset;
};

TEST(TileBitmap, GridPassesThroughTheOffsetPointAndStaysInTheRectangle) {
  const TileCase cases[] = {
      {"no offset", CRect(1, 1, 9, 7), 0, 0},
      {"offset inside one tile", CRect(1, 1, 9, 7), 1, 1},
      {"negative offsets", CRect(2, 1, 9, 6), -7, -5},
      {"large offsets", CRect(0, 0, 10, 8), 1000001, -999999},
      {"rectangle smaller than a tile", CRect(4, 4, 5, 5), 2, 1},
      {"rectangle past the bitmap's edges", CRect(-4, -3, 14, 12), 1, 0},
      {"empty rectangle", CRect(5, 5, 5, 8), 0, 0},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<COLORREF> pixels = Tiled(c.rect, c.xOffset, c.yOffset);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // A tile corner lies at the rectangle's corner plus the offset. With left 1 and offset 1,
        // x = 1 gives Mod(-1, 3), the tile's column 2. PtInRect leaves out the right and bottom
        // edges, so the empty rectangle expects background everywhere.
        COLORREF expected = c.rect.PtInRect(CPoint(x, y))
                                ? TilePixel(Mod(x - c.rect.left - c.xOffset, kTileWidth),
                                            Mod(y - c.rect.top - c.yOffset, kTileHeight))
                                : kBackground;
        ASSERT_EQ(pixels[static_cast<std::size_t>(y * kWidth + x)], expected) << "at " << x << "," << y;
      }
    }
  }
}

// Offsets count only modulo the tile size: (1, 1) and (-2, -1) must draw the same. The last check
// makes sure that offsets are not simply ignored.
TEST(TileBitmap, OffsetOfAWholeTileDrawsLikeNoOffset) {
  const CRect rect(1, 2, 9, 7);
  EXPECT_EQ(Tiled(rect, kTileWidth, kTileHeight), Tiled(rect, 0, 0));
  EXPECT_EQ(Tiled(rect, 1, 1), Tiled(rect, 1 - kTileWidth, 1 - kTileHeight));
  EXPECT_NE(Tiled(rect, 1, 0), Tiled(rect, 0, 0));
}

TEST(TileBitmap, RefusesWithoutBitmapAndLeavesTheBitmapFree) {
  Canvas canvas(kWidth, kHeight, kBackground);
  CBitmap empty;
  EXPECT_FALSE(TileBitmap(&canvas.dc, &empty, CRect(0, 0, 4, 4), 0, 0));
  EXPECT_FALSE(TileBitmap(&canvas.dc, nullptr, CRect(0, 0, 4, 4), 0, 0));
  EXPECT_FALSE(TileBitmap(nullptr, &canvas.bitmap, CRect(0, 0, 4, 4), 0, 0));
  // The canvas's own bitmap is selected there, so it cannot be a tile.
  EXPECT_FALSE(TileBitmap(&canvas.dc, &canvas.bitmap, CRect(0, 0, 4, 4), 0, 0));
  // The refused calls must not have painted anything.
  EXPECT_EQ(canvas.Pixels(), std::vector<COLORREF>(kWidth * kHeight, kBackground));

  Tile tile;
  ASSERT_TRUE(TileBitmap(&canvas.dc, &tile.bitmap, CRect(0, 0, 4, 4), 0, 0));
  CDC other;
  other.CreateCompatibleDC(nullptr);
  // A bitmap can be selected into one DC at a time, so this succeeds only if TileBitmap has let go
  // of the tile.
  CBitmap* old = other.SelectObject(&tile.bitmap);
  EXPECT_NE(old, nullptr);  // put back: free for another DC
  other.SelectObject(old);
}

// Compares the whole packed bitmap, so header, colour table and rows must all match. The six
// colour components differ, which makes a swapped channel or a swapped colour visible.
TEST(CreateDitherBrush, PackedBitmapBytes) {
  CBrush brush;
  ASSERT_TRUE(CreateDitherBrush(&brush, RGB(0x11, 0x22, 0x33), RGB(0x44, 0x55, 0x66)));
  const std::vector<BYTE>* bytes = plat::gdi::BrushPattern(static_cast<HBRUSH>(brush.GetSafeHandle()));
  ASSERT_NE(bytes, nullptr);
  const std::vector<BYTE> expected = {
      0x28, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0,  // size 40, 8 x 8 bottom-up
      1, 0, 1, 0,                              // one plane, one bit
      0, 0, 0, 0, 0, 0, 0, 0,                  // uncompressed, no image size
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x66, 0x55, 0x44, 0,  // entry 0: the second colour
      0x33, 0x22, 0x11, 0,  // entry 1: the first colour
      0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA,
      0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xAA, 0x55, 0x55, 0x55, 0x55, 0xAA, 0xAA,
  };
  EXPECT_EQ(*bytes, expected);
}

// The brush already owns a GDI object. The call must refuse it, leave its colour as it was and
// free whatever it created on the way, which the object count shows.
TEST(CreateDitherBrush, BrushInUseIsRefusedWithoutLeaking) {
  CBrush brush(RGB(1, 2, 3));
  std::size_t objects = plat::gdi::LiveObjectCount();
  EXPECT_FALSE(CreateDitherBrush(&brush, 0, 0xFFFFFF));
  EXPECT_EQ(plat::gdi::LiveObjectCount(), objects);
  EXPECT_EQ(plat::gdi::BrushColor(static_cast<HBRUSH>(brush.GetSafeHandle())), RGB(1, 2, 3));
  EXPECT_FALSE(CreateDitherBrush(nullptr, 0, 0xFFFFFF));
}

}  // namespace
