// CString: byte positions in UTF-8 texts, trimming, formatting, buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/cstring.h"

namespace {

// Checks CString as a byte string that holds UTF-8. Positions and lengths count bytes, while
// trimming and case changes touch ASCII characters alone, so multi-byte characters come through
// whole. Most tests build fresh strings for each check, because calls such as Replace or SetAt
// change the object itself. The buffer test depends on order: text written through GetBuffer
// counts once ReleaseBuffer has set the length.
struct FindCase {
  const char* text;
  const char* sub;
  int start;
  int expected;
};

TEST(CStringFind, CountsBytesInUtf8Texts) {
  const FindCase cases[] = {
      {"表示\\ソフト", "\\", 0, 6},     // 表 and 示 are three bytes each
      {"表示\\ソフト", "ソ", 0, 7},
      {"表示\\ソフト", "ソ", 8, -1},
      {"C:\\ゲーム\\ソ", "\\", 3, 12},
      {"abc", "", 0, 0},
      {"abc", "d", 0, -1},
      {"abc", "c", 5, -1},
  };
  // In the fourth case the first backslash is at 2 and the search starts at 3; ゲーム fills bytes 3
  // to 11, so the match is at 12. An empty search text matches at the start, and a start past the
  // end gives -1.
  for (const FindCase& c : cases) {
    EXPECT_EQ(CString(c.text).Find(c.sub, c.start), c.expected) << c.text << " / " << c.sub;
  }
  EXPECT_EQ(CString("表\\示\\").ReverseFind('\\'), 7);
  EXPECT_EQ(CString("表示").ReverseFind('\\'), -1);
  EXPECT_EQ(CString("a:b").Find(':'), 1);
}

TEST(CStringMid, PastTheEndGivesEmptyAndLeftTakesWhole) {
  CString text("表ソ");  // 6 bytes
  EXPECT_EQ(text.Mid(3), "ソ");
  EXPECT_EQ(text.Mid(6), "");
  EXPECT_EQ(text.Mid(60), "");
  EXPECT_EQ(text.Mid(0, 3), "表");
  // A count beyond the end is clipped to the bytes that are left.
  EXPECT_EQ(text.Mid(3, 100), "ソ");
  EXPECT_EQ(text.Left(100), "表ソ");
  EXPECT_EQ(text.Left(0), "");
  EXPECT_EQ(text.Right(3), "ソ");
  EXPECT_EQ(text.Right(100), "表ソ");
}

TEST(CStringTrim, RemovesAsciiBlanksOnlyAndKeepsIdeographicSpace) {
  struct Case {
    const char* in;
    const char* both;
    const char* left;
    const char* right;
  } cases[] = {
      {"  a b \t\r\n", "a b", "a b \t\r\n", "  a b"},
      {"\xE3\x80\x80表\xE3\x80\x80", "\xE3\x80\x80表\xE3\x80\x80", "\xE3\x80\x80表\xE3\x80\x80",
       "\xE3\x80\x80表\xE3\x80\x80"},
      {" \xE3\x80\x80 ", "\xE3\x80\x80", "\xE3\x80\x80 ", " \xE3\x80\x80"},
      {"   ", "", "", ""},
      {"", "", "", ""},
  };
  // The ideographic space is the three bytes E3 80 80 and counts as text, so trimming stops at it
  // even when ASCII blanks lie outside it.
  for (const Case& c : cases) {
    EXPECT_EQ(CString(c.in).Trim(), c.both) << c.in;
    EXPECT_EQ(CString(c.in).TrimLeft(), c.left) << c.in;
    EXPECT_EQ(CString(c.in).TrimRight(), c.right) << c.in;
  }
  EXPECT_EQ(CString("\\\\a\\").TrimRight('\\'), "\\\\a");
}

TEST(CStringFormat, PassesCStringAsTextAndPrintsNullAsNull) {
  CString host("proxy.example");
  CString text;
  text.Format("%s:%u", host, 8080u);
  EXPECT_EQ(text, "proxy.example:8080");
  const char* missing = nullptr;
  // A null pointer for %s prints "(null)", and a CString can be passed for %s without a cast.
  text.Format("[%s] %d %s", missing, -3, CString("表"));
  EXPECT_EQ(text, "[(null)] -3 表");
  // 2.25 is exact in binary, so one decimal is a tie that rounds to the even digit, 2.2; zeros
  // then pad it to width 5.
  text.AppendFormat("%05.1f", 2.25);
  EXPECT_EQ(text, "[(null)] -3 表002.2");
  text.Format("%s", "");
  EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringValue, CopiesAreIndependent) {
  CString a("abc");
  CString b = a;
  b.SetAt(0, 'x');
  b += "d";
  EXPECT_EQ(a, "abc");
  EXPECT_EQ(b, "xbcd");
  // The source lies in a's own buffer, so the assignment must not overwrite or free it before the
  // bytes are copied.
  a = a.GetString() + 1;  // assigning a text from inside itself
  EXPECT_EQ(a, "bc");
  CString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_EQ(CString("ab", 1), "a");
  EXPECT_EQ("x" + CString("y") + 'z', "xyz");
  EXPECT_LT(CString("a"), CString("b"));
  // 表 starts with byte 0xE8, which would be negative as a signed char and sort before 'z'.
  EXPECT_LT(CString("z"), CString("表"));  // bytes compare unsigned
}

TEST(CStringBuffer, ReleaseBufferSettlesTheLength) {
  CString text("ab");
  char* buffer = text.GetBuffer(260);
  EXPECT_STREQ(buffer, "ab");
  std::strcpy(buffer, "C:\\ゲーム");
  // Without an argument the length is measured up to the first zero: 3 bytes for "C:\" and 9 for
  // ゲーム make 12.
  text.ReleaseBuffer();
  EXPECT_EQ(text, "C:\\ゲーム");
  EXPECT_EQ(text.GetLength(), 12);

  // Asking for less room than the text takes must not cut it: bytes 2 to 4 are still expected
  // after the release.
  buffer = text.GetBuffer(4);
  buffer[1] = '\0';
  text.ReleaseBuffer(5);  // an explicit length keeps the bytes after a zero
  EXPECT_EQ(text.GetLength(), 5);
  EXPECT_EQ(text.GetString()[2], '\\');

  // The length is already set to 3 here, so no ReleaseBuffer has to follow.
  buffer = text.GetBufferSetLength(3);
  std::memcpy(buffer, "xyz", 3);
  EXPECT_EQ(text, "xyz");
}

TEST(CStringCase, FoldsAsciiOnly) {
  EXPECT_EQ(CString("Abc表Z").MakeUpper(), "ABC表Z");
  EXPECT_EQ(CString("Abc表Z").MakeLower(), "abc表z");
  EXPECT_EQ(CString("GameFolder").CompareNoCase("GAMEFOLDER"), 0);
  EXPECT_LT(CString("a").CompareNoCase("B"), 0);
  EXPECT_GT(CString("ab").CompareNoCase("A"), 0);
  EXPECT_NE(CString("a").Compare("A"), 0);
}

TEST(CStringReplace, CountsReplacements) {
  CString text("a/b/c");
  EXPECT_EQ(text.Replace('/', '\\'), 2);
  EXPECT_EQ(text, "a\\b\\c");
  EXPECT_EQ(text.Replace("\\", "::"), 2);
  EXPECT_EQ(text, "a::b::c");
  EXPECT_EQ(text.Replace("x", "y"), 0);
  // An empty replacement deletes each match, and the deletions are counted too.
  EXPECT_EQ(text.Replace("::", ""), 2);
  EXPECT_EQ(text, "abc");
}

}  // namespace
