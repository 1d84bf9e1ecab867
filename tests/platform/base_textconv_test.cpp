// Text conversion: code page 932 through glibc, UTF-8 as the ANSI code page, the Win32 sizes.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/textconv.h"

namespace {

// In code page 932 a two-byte character can end in 0x5C, which alone is the backslash. The decoder
// has to take bytes in pairs from the left: in the data row the first 0x5C stands alone and stays
// a backslash, while the second belongs to 0x95 and disappears into the character. A character cut
// short gives nullopt, but empty input gives an empty string.
TEST(Cp932ToUtf8, DecodesTrailBytesThatLookLikeBackslashes) {
  struct Case {
    std::string bytes;
    std::optional<std::string> expected;
  } cases[] = {
      {"\x95\x5C", "表"},
      {"\x83\x5C", "ソ"},
      {"\x94\x5C", "能"},
      {"data\\\x95\x5C.txt", "data\\表.txt"},
      {"\x95", std::nullopt},            // a lone lead byte
      {"abc\x83", std::nullopt},         // cut inside a character
      {"", std::string()},
      {"\x82\xA0", "あ"},
      {"\xB1", "ｱ"},                     // half-width katakana
  };
  for (const Case& c : cases) EXPECT_EQ(plat::Cp932ToUtf8(c.bytes), c.expected) << c.bytes;
}

TEST(Utf8ToCp932, RoundTripsAndRefusesWhatItCannotCarry) {
  EXPECT_EQ(plat::Utf8ToCp932("カルデナ Online HD"), std::string("\x83\x4A\x83\x8B\x83\x66\x83\x69 Online HD"));
  // Both 表 and ソ have 0x5C as their second byte, so the round trip covers the awkward case in each
  // direction.
  EXPECT_EQ(plat::Cp932ToUtf8(*plat::Utf8ToCp932("表示ソフト")), "表示ソフト");
  EXPECT_EQ(plat::Utf8ToCp932("\xF0\x9F\x98\x80"), std::nullopt);  // no emoji in 932
  EXPECT_EQ(plat::Utf8ToCp932("\xE8\xA1"), std::nullopt);          // not UTF-8
}

TEST(MultiByteToWideChar, ConvertsUtf8AndCodePage932) {
  for (UINT codePage : {CP_ACP, CP_UTF8}) {
    WCHAR out[16] = {};
    // A length of -1 reads up to the terminator and converts it too: two characters and the zero
    // make 3.
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, "表a", -1, out, 16), 3);
    EXPECT_EQ(std::u16string(out), u"表a");
  }
  WCHAR out[16] = {};
  // With an explicit length no terminator is converted, so 4 bytes give 2 units and the next line
  // compares by length.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "\x95\x5C\x83\x5C", 4, out, 16), 2);
  EXPECT_EQ(std::u16string(out, 2), u"表ソ");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, nullptr, 0), 2);  // a surrogate pair
}

TEST(MultiByteToWideChar, InvalidSequencesFailOnlyWhenAsked) {
  struct Case {
    UINT codePage;
    const char* bytes;
  } cases[] = {{CP_UTF8, "a\xC3"}, {CP_ACP, "\xE8\xA1z"}, {932, "a\x95"}};
  // The same bytes go through twice. With MB_ERR_INVALID_CHARS a broken sequence makes the call
  // return 0; without it the call succeeds and puts U+FFFD in the output.
  for (const Case& c : cases) {
    int n = static_cast<int>(std::char_traits<char>::length(c.bytes));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.bytes, n, nullptr, 0), 0) << c.bytes;
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    WCHAR out[8] = {};
    int units = MultiByteToWideChar(c.codePage, 0, c.bytes, n, out, 8);
    ASSERT_GT(units, 0) << c.bytes;
    EXPECT_NE(std::u16string(out, static_cast<std::size_t>(units)).find(u'\uFFFD'), std::u16string::npos);
  }
}

TEST(MultiByteToWideChar, ReportsSizesAsWin32Does) {
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  WCHAR small[2];
  SetLastError(0);
  // The text needs 4 units and the buffer holds 2, so the result is 0 and not a partial count.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WideCharToMultiByte, ConvertsAndMarksUnmappableCharacters) {
  char out[16] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"表", -1, out, 16, nullptr, nullptr), 4);
  EXPECT_STREQ(out, "表");
  BOOL usedDefault = FALSE;
  // The three units are 表 and a surrogate pair. The pair counts as one character, so a single
  // question mark follows the two bytes of 表.
  int n = WideCharToMultiByte(932, 0, u"表\U0001F600", 3, out, 16, nullptr, &usedDefault);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), "\x95\x5C?");
  EXPECT_TRUE(usedDefault);
  const char16_t lone[] = {0xD800, u'a', 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // The lone surrogate becomes U+FFFD, three bytes in UTF-8; with the letter and the terminator
  // that makes 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, out, 16, nullptr, nullptr), 5);
  // The literal is split because the letter a is a hex digit and would otherwise be read as part
  // of the \xBD escape.
  EXPECT_STREQ(out, "\xEF\xBF\xBD" "a");
}

}  // namespace
