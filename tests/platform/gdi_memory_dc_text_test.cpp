// The text metric: 6 px for a code point below U+0080, 12 px for any other, 12 px a line.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/gdi/gdi.h"

namespace {

// Measures strings through both GetTextExtentPoint32 and CDC::GetTextExtent and expects the same
// size from each. Widths come from decoding the bytes as UTF-8, and a byte that belongs to no
// whole character counts as a wide one by itself. Further tests show that the selected font has no
// influence and that bad arguments fail.
struct ExtentCase {
  const char* what;
  const char* text;
  int count;  // -1: the whole text
  LONG width;
};

// The mixed text gives 6 + 12 + 6 + 12 = 36. The kanji has three bytes, so a count of 2 leaves two
// loose bytes, 2 * 12 = 24.
const ExtentCase kExtents[] = {
    {"empty", "", -1, 0},
    {"ASCII", "abc", -1, 18},
    {"U+007F and U+0080", "\x7F\xC2\x80", -1, 18},
    {"one kanji", "表", -1, 12},
    {"mixed", "aソb表", -1, 36},
    {"ideographic blank", "\xE3\x80\x80x", -1, 18},
    {"four-byte character", "\xF0\x9F\x98\x80", -1, 12},
    {"lone lead byte", "a\xE8", -1, 18},
    {"stray continuation bytes", "\x80\x80", -1, 24},
    {"count cuts a character: each byte on its own", "表", 2, 24},
    {"count before the end", "abcdef", 2, 12},
};

TEST(GdiTextMetric, ExtentOfMixedText) {
  CDC dc;
  for (const ExtentCase& c : kExtents) {
    SCOPED_TRACE(c.what);
    // The count is in bytes, not characters.
    int count = c.count < 0 ? static_cast<int>(std::strlen(c.text)) : c.count;
    // Starts at -1 so that the 0 for empty text must really have been written.
    SIZE size{-1, -1};
    ASSERT_TRUE(GetTextExtentPoint32(dc, c.text, count, &size));
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, 12);
    EXPECT_EQ(dc.GetTextExtent(c.text, count), CSize(c.width, 12));
  }
}

TEST(GdiTextMetric, FontMakesNoDifference) {
  HDC screen = GetDC(nullptr);
  CDC* dc = CDC::FromHandle(screen);
  LOGFONT bold{};
  bold.lfHeight = -30;
  bold.lfWeight = FW_BOLD;
  CFont font;
  font.CreateFontIndirect(&bold);
  CFont* old = dc->SelectObject(&font);
  SIZE size{};
  // Four bytes: one for the A and three for the kana, so 6 + 12 = 18.
  ASSERT_TRUE(GetTextExtentPoint32(screen, "Aあ", 4, &size));
  EXPECT_EQ(size.cx, 18);
  EXPECT_EQ(size.cy, 12);
  dc->SelectObject(old);
  ReleaseDC(nullptr, screen);
}

TEST(GdiTextMetric, BadArgumentsFail) {
  CDC dc;
  SIZE size{};
  EXPECT_FALSE(GetTextExtentPoint32(reinterpret_cast<HDC>(0x3), "a", 1, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetTextExtentPoint32(dc, "a", -1, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GetTextExtentPoint32(dc, nullptr, 1, &size));
  EXPECT_FALSE(GetTextExtentPoint32(dc, "a", 1, nullptr));
}

}  // namespace
