// Run-time helpers: saturating atoi, the classic rand, MulDiv, path parts, UTF-8 stepping.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/base/crt.h"

namespace {

// Holds the run-time helpers to exact results for fixed inputs, mostly with tables whose loop
// prints the failing input. Paths are checked in both directions: the parts _splitpath cuts out go
// through _makepath and must give the input back. Texts are UTF-8, so comparing and stepping work
// on bytes, and case folding leaves bytes outside ASCII alone. The random generator is the one
// helper here with state to set up, and its test seeds it before drawing.
TEST(CrtAtoi, SaturatesAndStopsAtTheFirstNonDigit) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"4294967297", INT_MAX}, {"-99999999999", INT_MIN}, {" 3>u", 3},       {"abc", 0},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},  {"2147483648", INT_MAX},
      {"\t+42", 42},           {"-0", 0},                 {"", 0},           {"- 5", 0},
      {"0009070", 9070},       {"12345678901234567890123", INT_MAX},
  };
  // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits; it must stop at INT_MAX instead. Blanks
  // may come before the sign but not after it, so "- 5" gives 0.
  for (const Case& c : cases) EXPECT_EQ(crt_atoi(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(crt_atoi(nullptr), 0);
}

TEST(CrtRand, FollowsTheClassicGeneratorPerThread) {
  crt_srand(1);
  EXPECT_EQ(crt_rand(), 41);
  EXPECT_EQ(crt_rand(), 18467);
  EXPECT_EQ(crt_rand(), 6334);
  // Seeding again with the same value restarts the sequence, so 41 comes back.
  crt_srand(1);
  EXPECT_EQ(crt_rand(), 41);
  for (int i = 0; i < 1000; ++i) {
    int r = crt_rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, CRT_RAND_MAX);
  }
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {239, 6, 4, 359}, {135, 12, 8, 203}, {-3, 1, 2, -2}, {3, 1, 2, 2},      {5, 1, 0, -1},
      {9, 96, 72, 12},  {-9, 96, 72, -12}, {1, 1, 3, 0},   {2, 1, 3, 1},      {3, -1, 2, -2},
      {INT_MAX, 2, 1, -1},                 {INT_MAX, 2, 2, INT_MAX},          {-7, 1, -2, 4},
  };
  // 239*6/4 is 358.5 and gives 359; -3*1/2 is -1.5 and gives -2. The product needs more than 32
  // bits: INT_MAX*2/2 must return INT_MAX. A zero divisor or a result that doesn't fit gives -1.
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(SplitPath, GivesWindowsShapedParts) {
  struct Case {
    const char* path;
    const char *drive, *dir, *fname, *ext;
  } cases[] = {
      {"C:\\Games\\Kardena\\data\\file.pak", "C:", "\\Games\\Kardena\\data\\", "file", ".pak"},
      {"C:\\a.b\\c", "C:", "\\a.b\\", "c", ""},
      {"data/sub/x.tar.gz", "", "data/sub/", "x.tar", ".gz"},
      {"name", "", "", "name", ""},
      {"D:", "D:", "", "", ""},
      {"\\表\\ソ.txt", "", "\\表\\", "ソ", ".txt"},
  };
  for (const Case& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    // The extension starts at the last dot after the last separator, so "x.tar.gz" splits into
    // "x.tar" and ".gz", and the dot in "\a.b\" belongs to the folder.
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
    char joined[_MAX_PATH];
    // Joining restores the input because dir keeps its closing separator and ext its dot.
    _makepath(joined, drive, dir, fname, ext);
    EXPECT_STREQ(joined, c.path) << c.path;
  }
  char dir[_MAX_DIR];
  _splitpath("C:\\only\\dir\\", nullptr, dir, nullptr, nullptr);
  EXPECT_STREQ(dir, "\\only\\dir\\");
}

TEST(SplitPath, CutsOverlongPartsToTheirBuffers) {
  // The folder part is 302 bytes with its two separators and the name 300; each must be cut to
  // leave room for the terminating zero.
  std::string path = "C:\\" + std::string(300, 'd') + "\\" + std::string(300, 'n') + ".e";
  char dir[_MAX_DIR], fname[_MAX_FNAME];
  _splitpath(path.c_str(), nullptr, dir, fname, nullptr);
  EXPECT_EQ(std::string(dir).size(), static_cast<std::size_t>(_MAX_DIR - 1));
  EXPECT_EQ(std::string(fname), std::string(_MAX_FNAME - 1, 'n'));
}

TEST(MbsIcmp, FoldsAsciiOnly) {
  auto u = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
  EXPECT_EQ(_mbsicmp(u("Kardena.EXE"), u("kardena.exe")), 0);
  // Holds only with folding: as raw bytes 'a' (0x61) comes after 'B' (0x42).
  EXPECT_LT(_mbsicmp(u("a"), u("B")), 0);
  EXPECT_NE(_mbsicmp(u("\xC3\xA4"), u("\xC3\x84")), 0);  // ä and Ä stay apart
  EXPECT_EQ(_mbsnbicmp(u("ABCx"), u("abcy"), 3), 0);
  EXPECT_NE(_mbsnbicmp(u("ABCx"), u("abcy"), 4), 0);
}

TEST(CharNext, StepsOverUtf8SequencesAndMalformedBytes) {
  const char text[] = "a表\x80\xF0\x9F\x98\x80z";
  const char* p = text;
  // The steps are 1 byte for a, 3 for 表, 1 for the stray 0x80, 4 for the emoji and 1 for z. The
  // last entry repeats because the pointer stays on the terminating zero.
  const char* steps[] = {text + 1, text + 4, text + 5, text + 9, text + 10, text + 10};
  for (const char* expected : steps) {
    p = CharNextA(p);
    EXPECT_EQ(p, expected);
  }
  EXPECT_EQ(CharPrevA(text, text + 10), text + 9);
  EXPECT_EQ(CharPrevA(text, text + 9), text + 5);
  EXPECT_EQ(CharPrevA(text, text + 5), text + 4);
  EXPECT_EQ(CharPrevA(text, text + 4), text + 1);
  EXPECT_EQ(CharPrevA(text, text + 1), text);
  EXPECT_EQ(CharPrevA(text, text), text);
}

}  // namespace
