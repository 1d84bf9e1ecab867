// CCrc32 over memory and files; every expected value is also what zlib's crc32 computes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "support/temp_home.h"
#include "util/crc32.h"

namespace {

// The reference value: zlib's checksum of the same bytes, started from 0.
DWORD ZlibCrc(const std::string& bytes) {
  return static_cast<DWORD>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

DWORD OneShot(const std::string& bytes) {
  CCrc32 crc;
  crc.Update(bytes.data(), bytes.size());
  return crc.GetValue();
}

// Takes the top byte of each generator step, where the bits vary best. The seed is a copy and
// serves as the running state.
std::string Noise(size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  return out;
}

}  // namespace

TEST(Crc32, KnownVectors) {
  // The single zero byte is built with a count, because the literal "\0" would convert to an empty
  // string. CCrc32 and zlib are both held against the fixed value, so a mistyped constant fails as
  // well.
  const struct {
    std::string bytes;
    DWORD expected;
  } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1, '\0'), 0xD202EF8Du},
      {std::string(32, '\xFF'), 0xFF6CAB0Bu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(OneShot(c.bytes), c.expected);
    EXPECT_EQ(ZlibCrc(c.bytes), c.expected);
  }
}

// The start moves through nine neighbouring addresses, which covers every alignment to 8 bytes.
// Lengths grow by 7, which shares no factor with 8, so every remainder modulo 8 occurs too: 0, 7,
// 14 (6), 21 (5) and so on.
TEST(Crc32, EveryLengthAndAlignmentMatchesZlib) {
  const std::string data = Noise(300, 11);
  for (size_t offset = 0; offset < 9; ++offset) {
    for (size_t length = 0; offset + length <= data.size(); length += 7) {
      const std::string piece = data.substr(offset, length);
      CCrc32 crc;
      crc.Update(data.data() + offset, length);
      ASSERT_EQ(crc.GetValue(), ZlibCrc(piece)) << offset << "+" << length;
    }
  }
}

TEST(Crc32, SplitFeedingEqualsOneShot) {
  const std::string data = Noise(1000, 3);
  const DWORD whole = OneShot(data);
  // Splits at 0 and 1000 make one of the two updates empty; 7, 8 and 9 lie on both sides of an
  // 8-byte step.
  for (size_t split : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{500}, size_t{999}, size_t{1000}}) {
    CCrc32 crc;
    crc.Update(data.data(), split);
    crc.Update(data.data() + split, data.size() - split);
    EXPECT_EQ(crc.GetValue(), whole) << split;
  }
}

TEST(Crc32, SetValueContinuesAnEarlierChecksum) {
  const std::string data = "The quick brown fox jumps over the lazy dog";
  const DWORD first = OneShot(data.substr(0, 10));
  CCrc32 crc;
  crc.Update("unrelated", 9);
  // SetValue takes a finished checksum and returns its complement. It must also replace the state
  // left by "unrelated", so that the remaining 33 of the 43 bytes lead to the checksum of the
  // whole sentence.
  EXPECT_EQ(crc.SetValue(first), ~first);
  crc.Update(data.data() + 10, data.size() - 10);
  EXPECT_EQ(crc.GetValue(), 0x414FA339u);
}

// An object that has been reset must report the checksum of no data, 0, and then count as a new
// one.
TEST(Crc32, ResetStartsAgain) {
  CCrc32 crc;
  crc.Update("abc", 3);
  crc.Reset();
  EXPECT_EQ(crc.GetValue(), 0u);
  crc.Update("123456789", 9);
  EXPECT_EQ(crc.GetValue(), 0xCBF43926u);
}

TEST(Crc32File, WholeFilesAcrossTheReadBlock) {
  testsupport::TempDir dir("crc");
  // Nothing, one byte either side of 65536, exactly 65536, and three blocks with a remainder. The
  // size is also the seed, so the contents differ between files.
  for (size_t size : {size_t{0}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 1234}}) {
    SCOPED_TRACE(size);
    const std::string data = Noise(size, static_cast<std::uint32_t>(size));
    const auto path = dir / ("f" + std::to_string(size) + ".bin");
    testsupport::WriteFile(path, data);
    CCrc32 crc;
    // Starts nonzero to prove that success writes 0 and does not just leave the variable alone.
    DWORD error = 12345;
    EXPECT_TRUE(crc.UpdateFromFile(path.string().c_str(), &error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(crc.GetValue(), ZlibCrc(data));
  }
}

// "123" from memory and "456789" from the file must add up to the checksum of "123456789". The
// error pointer may be null.
TEST(Crc32File, FileContinuesWhatWasFedBefore) {
  testsupport::TempDir dir("crc");
  testsupport::WriteFile(dir / "tail", "456789");
  CCrc32 crc;
  crc.Update("123", 3);
  EXPECT_TRUE(crc.UpdateFromFile((dir / "tail").string().c_str(), nullptr));
  EXPECT_EQ(crc.GetValue(), 0xCBF43926u);
}

// 2 is ERROR_FILE_NOT_FOUND and 3 is ERROR_PATH_NOT_FOUND. The second case uses a regular file as
// if it were a folder.
TEST(Crc32File, UnreadablePathsGiveTheSystemError) {
  testsupport::TempDir dir("crc");
  testsupport::WriteFile(dir / "file", "x");
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {(dir / "missing").string(), 2},
      {(dir / "file" / "below").string(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CCrc32 crc;
    crc.Update("123456789", 9);
    DWORD error = 0;
    EXPECT_FALSE(crc.UpdateFromFile(c.path.c_str(), &error));
    EXPECT_EQ(error, c.error);
    // Failure must also be reported when the caller passes no place for the error code.
    EXPECT_FALSE(crc.UpdateFromFile(c.path.c_str(), nullptr));
  }
}
