// Memory DCs and their objects: bitmaps selected in and out, the screen's DC, the DC calls that
// make and end them, and the bytes a pattern brush keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gdi_memory_dc_support.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window_calls.h"

namespace {

using gditest::Surface;

TEST(GdiMemoryDc, SelectObjectAnswersTheBitmapSelectedBefore) {
  CDC dc;
  ASSERT_FALSE(dc.IsMemoryDC());
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_FALSE(dc.CreateCompatibleDC(nullptr));
  CBitmap first, second;
  ASSERT_TRUE(first.CreateCompatibleBitmap(&dc, 3, 2));
  ASSERT_TRUE(second.CreateCompatibleBitmap(&dc, 5, 4));

  CBitmap* initial = dc.SelectObject(&first);
  ASSERT_NE(initial, nullptr);
  BITMAP info{};
  ASSERT_EQ(initial->GetBitmap(&info), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 1);  // a new memory DC holds a 1 x 1 bitmap
  EXPECT_EQ(dc.SelectObject(&second)->GetSafeHandle(), first.GetSafeHandle());
  EXPECT_EQ(dc.SelectObject(initial)->GetSafeHandle(), second.GetSafeHandle());
  // Through the base class, a bitmap is still selected as a bitmap.
  CGdiObject* asObject = &first;
  EXPECT_EQ(dc.SelectObject(asObject), initial);
  EXPECT_EQ(dc.SelectObject(initial)->GetSafeHandle(), first.GetSafeHandle());
  // The initial bitmap takes no drawing.
  EXPECT_EQ(dc.SetPixel(0, 0, RGB(1, 1, 1)), CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(0, 0), 0u);
}

TEST(GdiMemoryDc, ABitmapLivesInOneDcAtATime) {
  Surface owner(2, 2, RGB(5, 5, 5));
  CDC other;
  other.CreateCompatibleDC(nullptr);
  EXPECT_EQ(other.SelectObject(&owner.bitmap), nullptr);
  // Selected, it cannot be deleted either.
  EXPECT_FALSE(DeleteObject(owner.bitmap));
  EXPECT_TRUE(plat::gdi::IsLiveObject(owner.bitmap));
  // Once the owner is gone the other DC may take it, pixels and all.
  ASSERT_TRUE(owner.dc.DeleteDC());
  CBitmap* initial = other.SelectObject(&owner.bitmap);
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(other.GetPixel(1, 1), RGB(5, 5, 5));
  other.SelectObject(initial);
}

TEST(GdiMemoryDc, DeleteDcMakesItARecordingDcAgain) {
  CDC dc;
  EXPECT_FALSE(dc.DeleteDC());
  dc.CreateCompatibleDC(nullptr);
  dc.SetBkMode(TRANSPARENT);
  EXPECT_TRUE(dc.Calls().empty());  // a memory DC records nothing
  ASSERT_TRUE(dc.DeleteDC());
  EXPECT_FALSE(dc.IsMemoryDC());
  dc.SetBkMode(OPAQUE);
  EXPECT_EQ(dc.Calls().size(), 1u);
}

TEST(GdiBitmap, CreateBitmapTakesRowsOfRedGreenBlueWords) {
  const DWORD bits[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456};  // 2 x 2, top row first
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(2, 2, 1, 32, bits));
  BITMAP info{};
  ASSERT_EQ(GetObject(bitmap, sizeof(info), &info), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(info.bmWidthBytes, 8);
  EXPECT_EQ(info.bmPlanes, 1);
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(info.bmBits, nullptr);

  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(0xFF, 0, 0));
  EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 0xFF, 0));
  EXPECT_EQ(dc.GetPixel(0, 1), RGB(0, 0, 0xFF));
  EXPECT_EQ(dc.GetPixel(1, 1), RGB(0x12, 0x34, 0x56));
  dc.SelectObject(old);
}

TEST(GdiBitmap, EmptyAndHugeSizesAreRefused) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap a, b, c;
  EXPECT_FALSE(a.CreateCompatibleBitmap(&dc, 0, 5));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(b.CreateBitmap(3, -1, 1, 32, nullptr));
  EXPECT_FALSE(c.CreateCompatibleBitmap(&dc, 100000, 100000));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 1, 1), nullptr);
}

TEST(GdiMemoryDc, ScreenDcIsAMemoryDcOfTheScreenSize) {
  SIZE screen = plat::ui::ScreenSize();
  HDC h = GetDC(nullptr);
  CDC* dc = CDC::FromHandle(h);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(dc->IsMemoryDC());
  EXPECT_EQ(dc->GetPixel(screen.cx - 1, screen.cy - 1), 0u);
  EXPECT_EQ(dc->GetPixel(screen.cx, 0), CLR_INVALID);
  EXPECT_EQ(dc->SetPixel(screen.cx - 1, 0, RGB(7, 8, 9)), RGB(7, 8, 9));
  EXPECT_EQ(DeleteDC(h), FALSE);  // GetDC's DC is released, not deleted
  EXPECT_EQ(ReleaseDC(nullptr, h), 1);
  EXPECT_EQ(CDC::FromHandle(h), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, h), 0);
}

TEST(GdiMemoryDc, CreateCompatibleDcHandleLivesUntilDeleteDc) {
  std::size_t before = plat::gdi::LiveObjectCount();
  HDC h = CreateCompatibleDC(nullptr);
  ASSERT_NE(CDC::FromHandle(h), nullptr);
  EXPECT_TRUE(CDC::FromHandle(h)->IsMemoryDC());
  HDC second = CreateCompatibleDC(h);
  EXPECT_NE(second, nullptr);
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_EQ(ReleaseDC(nullptr, h), 0);
  EXPECT_TRUE(DeleteDC(h));
  EXPECT_FALSE(DeleteDC(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(0x7)), nullptr);
  // The screen DC's own bitmap goes with it.
  ReleaseDC(nullptr, GetDC(nullptr));
  EXPECT_EQ(plat::gdi::LiveObjectCount(), before);
}

TEST(GdiMemoryDcDeathTest, GetDcOfAWindowIsNotOffered) {
  EXPECT_EXIT(GetDC(reinterpret_cast<HWND>(0x10)), ::testing::ExitedWithCode(4), "null window");
}

TEST(GdiBrush, PatternBrushKeepsHeaderColoursAndPaddedRows) {
  // 3 x 2 at 4 bits per pixel with three colours: 40 + 3 * 4 + 2 rows of 4 bytes.
  std::vector<BYTE> packed(60);
  for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<BYTE>(i * 7);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = 3;
  header.biHeight = -2;
  header.biPlanes = 1;
  header.biBitCount = 4;
  header.biClrUsed = 3;
  std::memcpy(packed.data(), &header, sizeof(header));
  packed.push_back(0xEE);  // beyond the bitmap: not kept

  HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
  ASSERT_NE(brush, nullptr);
  const std::vector<BYTE>* kept = plat::gdi::BrushPattern(brush);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(*kept, std::vector<BYTE>(packed.begin(), packed.begin() + 60));
  EXPECT_TRUE(DeleteObject(brush));

  header.biCompression = 1;  // run-length encoded: not a pattern this layer reads
  std::memcpy(packed.data(), &header, sizeof(header));
  EXPECT_EQ(CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS), nullptr);
}

}  // namespace
