// Packed numbers and packed strings of the file information.
#include <gtest/gtest.h>

#include <string>

#include "filelist_writer.h"
#include "install/packed_data.h"

namespace {

using namespace std::string_literals;
using filelist_fixture::PackedNumber;

// A memory file over a copy of the bytes.
class MemoryFile {
 public:
  // Attach makes the file read straight from bytes_, so the buffer must stay in place and
  // unchanged for as long as file_ is attached.
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {
    file_.Attach(reinterpret_cast<BYTE*>(bytes_.data()), static_cast<UINT>(bytes_.size()), 0);
  }
  ~MemoryFile() { file_.Detach(); }
  CMemFile& file() { return file_; }

 private:
  // Declared before file_, so it is destroyed after it and the buffer outlives the file over it.
  std::string bytes_;
  CMemFile file_;
};

struct NumberCase {
  std::string bytes;
  ULONGLONG value;
};

// The values sit on the edges between the forms. 254 still fits one byte, while 255 needs the FF
// marker and then FF 00, low byte first. The s suffix keeps the zero bytes inside the literals.
const NumberCase kNumberCases[] = {
    {"\x00"s, 0},
    {"\xFE"s, 254},
    {"\xFF\xFF\x00"s, 255},
    {"\xFF\xFE\xFF"s, 65534},
    {"\xFF\xFF\xFF\xFF\xFF\x00\x00"s, 65535},
    {"\xFF\xFF\xFF\xFE\xFF\xFF\xFF"s, 0xFFFFFFFEull},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00"s, 0xFFFFFFFFull},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x08\x07\x06\x05\x04\x03\x02\x81"s, 0x8102030405060708ull},
};

TEST(ReadPackedNumber, ReadsEachFormAndTheWriterAgrees) {
  for (const NumberCase& c : kNumberCases) {
    MemoryFile memory(c.bytes + "tail");
    // 12345 is no expected value, so a reader that succeeds without storing its result is caught.
    ULONGLONG value = 12345;
    ASSERT_TRUE(ReadPackedNumber(memory.file(), value)) << c.value;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(memory.file().GetPosition(), c.bytes.size()) << "reads exactly its own bytes";
    EXPECT_EQ(PackedNumber(c.value), c.bytes) << "fixture writer for " << c.value;
  }
}

TEST(ReadPackedNumber, DataEndingInsideTheNumberIsRefused) {
  for (const NumberCase& c : kNumberCases) {
    // Stops before the full length. Cuts after 1, 3 or 7 bytes of a longer form leave just the
    // markers, which must not pass for a number.
    for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
      MemoryFile memory(c.bytes.substr(0, cut));
      ULONGLONG value = 0;
      EXPECT_FALSE(ReadPackedNumber(memory.file(), value)) << c.value << " cut at " << cut;
    }
  }
}

// The third case announces 7 bytes and holds ab, a NUL and cdef: the text is ab, yet the position
// ends at 8. Literals are split after the length so that the hex escape does not swallow the
// letters a and b.
TEST(ReadPackedString, KeepsTheTextUpToTheFirstNul) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\x00"s, ""},
      {"\x03" "abc"s, "abc"},
      {"\x07" "ab\0cdef"s, "ab"},
      {PackedNumber(300) + std::string(300, 'x'), std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    MemoryFile memory(c.bytes + "more");
    CString text("old");
    ASSERT_TRUE(ReadPackedString(memory.file(), text));
    EXPECT_EQ(std::string(text.GetString(), text.GetLength()), c.text);
    EXPECT_EQ(memory.file().GetPosition(), c.bytes.size()) << "the bytes after a NUL are consumed too";
  }
}

TEST(ReadPackedString, TextBeyondTheDataIsRefusedAndLeavesTheStringEmpty) {
  const std::string cases[] = {
      "\x05" "abcd"s,                       // one byte short
      "\xFF\x10"s,                          // the length itself cut
      PackedNumber(1ull << 62) + "abc",     // a length no data can hold: nothing is allocated
  };
  for (const std::string& bytes : cases) {
    MemoryFile memory(bytes);
    // Starts non-empty, so the check below proves that a failed read clears the string and does
    // not merely leave it alone.
    CString text("old");
    EXPECT_FALSE(ReadPackedString(memory.file(), text));
    EXPECT_TRUE(text.IsEmpty());
  }
}

}  // namespace
