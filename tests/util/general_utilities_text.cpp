// Texts by characters: cutting after n characters and wrapping to a width, a multibyte UTF-8
// character counting as one (6 px for ASCII, 12 px for any other, 12 px a line).
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/objects.h"
#include "util/text_cut.h"
#include "util/text_wrap.h"

namespace {

// cut is the expected return value: true only when something was removed, so a text of exactly n
// characters gives false.
struct CutCase {
  const char* what;
  std::string text;
  int n;
  bool cut;
  std::string after;
};

TEST(TruncateStringDBCS, CutsAfterTheNthCharacter) {
  const CutCase cases[] = {
      {"three kanji cut after two", "表ソ漢", 2, true, "表ソ"},
      {"two kanji stay", "表ソ", 2, false, "表ソ"},
      {"fewer characters than n", "表", 5, false, "表"},
      {"mixed", "a表b", 2, true, "a表"},
      {"ASCII exactly n", "abc", 3, false, "abc"},
      {"n of 0 leaves nothing", "abc", 0, true, ""},
      {"empty text", "", 0, false, ""},
      {"lead byte before the end is the last character", "a\xE8", 2, false, "a\xE8"},
      {"cut before a lone lead byte", "a\xE8", 1, true, "a"},
      {"a broken sequence is one character a byte", "\xE8\xA1z", 1, true, "\xE8"},
      {"four-byte character", "\xF0\x9F\x98\x80x", 1, true, "\xF0\x9F\x98\x80"},
      {"embedded zero byte", std::string("a\0b", 3), 2, true, std::string("a\0", 2)},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built from the std::string and not from its c_str(), which would end the embedded zero case
    // after "a".
    CString text(c.text);
    EXPECT_EQ(TruncateStringDBCS(text, c.n) != FALSE, c.cut);
    // Compared as whole strings, so bytes behind a zero count too; a C string comparison would
    // stop at the zero.
    EXPECT_EQ(text.Str(), c.after);
  }
}

// right is the width of the widest line, bottom 12 for each line that has characters: "a\n\nb" has
// two of them and is 24 high.
struct WrapCase {
  const char* what;
  const char* text;
  int maxWidth;
  const char* wrapped;
  LONG right, bottom;
};

// The break goes in before the character that would pass the width, even when that is the first on
// its line. With a width of 10 the 12 px kanji therefore follows an empty line and still sticks
// out, giving a right edge of 12.
TEST(MeasureWrappedText, BreaksBeforeTheCharacterThatPassesTheWidth) {
  const WrapCase cases[] = {
      {"no limit", "abc", 0, "abc", 18, 12},
      {"negative width is no limit", "abcdefgh", -5, "abcdefgh", 48, 12},
      {"exactly the width fits", "ab", 12, "ab", 12, 12},
      {"broken in two", "abcd", 12, "ab\ncd", 12, 24},
      {"kanji by width", "表ソ漢", 24, "表ソ\n漢", 24, 24},
      {"own line feeds kept", "ab\ncde", 0, "ab\ncde", 18, 24},
      {"empty lines count no height", "a\n\nb", 0, "a\n\nb", 6, 24},
      {"only a line feed", "\n", 0, "\n", 0, 0},
      {"empty text", "", 0, "", 0, 0},
      {"wider than the width at the start", "表x", 10, "\n表\nx", 12, 24},
      {"lone lead byte at the end", "a\xE8", 0, "a\xE8", 18, 12},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A rectangle away from the origin and an old text show that both outputs are replaced: the
    // result starts at 0,0 whatever was passed in.
    CRect rect(5, 5, 5, 5);
    CString wrapped = "old";
    MeasureWrappedText(c.text, nullptr, rect, wrapped, c.maxWidth);
    EXPECT_STREQ(wrapped, c.wrapped);
    EXPECT_EQ(rect, CRect(0, 0, c.right, c.bottom));
  }
}

TEST(MeasureWrappedText, FontIsPutBackAndTheScreenDcReleased) {
  LOGFONT bold{};
  bold.lfWeight = FW_BOLD;
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&bold));
  // Counted once the font exists, so only what MeasureWrappedText itself creates and fails to
  // delete can raise the number.
  std::size_t objects = plat::gdi::LiveObjectCount();
  CRect rect;
  CString wrapped;
  // "abc" takes 18 px and the kanji would make it 30, past 20, so it moves to a second line.
  MeasureWrappedText("abc表", &font, rect, wrapped, 20);
  EXPECT_STREQ(wrapped, "abc\n表");
  EXPECT_EQ(rect, CRect(0, 0, 18, 24));
  // The screen DC and its bitmap are gone again.
  EXPECT_EQ(plat::gdi::LiveObjectCount(), objects);
  // The count would also match if the font were deleted and another object left behind, so the
  // font is checked by itself.
  EXPECT_TRUE(plat::gdi::IsLiveObject(font));
}

}  // namespace
