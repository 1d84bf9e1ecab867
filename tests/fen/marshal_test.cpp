// Marshalling and text helpers; hostile length headers never read past the data.
#include <cstring>
#include <memory>
#include <vector>

#include "fen/lib/fen.h"
#include "fen/lib/osdep.h"
#include "gtest/gtest.h"

namespace {

// Calls the marshalling and text helpers directly on small local buffers, with no library start-up
// and no socket in between. Number and byte-string pops take data, size and start position, and
// answer the position after what they read or an error code; the push function takes the position
// before the size. Tables of inputs drive the length headers, and the hostile ones also check that
// a refused copy leaves its outputs as they were.
TEST(FenPopLength, HeaderFormsAndShortOrRefusedHeaders) {
  // A first byte of 0x07 or 0xFC is the length itself. 0xFD is followed by four big-endian bytes
  // (00 00 01 00 gives 256) and 0xFE by eight, split into high and low words. The result is the
  // header's size: 1, 5 or 9.
  struct Case {
    std::vector<unsigned char> bytes;
    int32_t result;
    uint32_t high, low;
  } cases[] = {
      {{0x07}, 1, 0, 7},
      {{0xFC}, 1, 0, 252},
      {{0xFD, 0x00, 0x00, 0x01, 0x00}, 5, 0, 256},
      {{0xFD, 0x00, 0x00}, FEN_ESHORT, 0, 0},
      {{0xFE, 0, 0, 0, 1, 0, 0, 0, 2}, 9, 1, 2},
      {{0xFE, 0, 0, 0, 0, 0, 0, 0}, FEN_ESHORT, 0, 0},
      {{0xFF}, FEN_EUNSUPPORTED, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at 99 shows whether the outputs were written: the refused 0xFF header must set both
    // to 0.
    uint32_t high = 99, low = 99;
    int32_t result = fen_binary_pop_length(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &high, &low);
    EXPECT_EQ(result, c.result) << int(c.bytes[0]) << " size " << c.bytes.size();
    // After FEN_ESHORT the outputs are not compared, so the zeros in those rows are fillers.
    if (result > 0 || result == FEN_EUNSUPPORTED) {
      EXPECT_EQ(high, c.high);
      EXPECT_EQ(low, c.low);
    }
  }
  // With a size of 0 the answer must come before any of the three null pointers is used.
  EXPECT_EQ(fen_binary_pop_length(nullptr, 0, nullptr, nullptr), FEN_ESHORT);
}

TEST(FenPopBytes, CopiesTheStringOrRefusesIt) {
  const unsigned char abc[] = {0x03, 'A', 'B', 'C'};
  unsigned char out[8] = {};
  // The capacity goes in as the room in out and comes back as the length copied. Three bytes do
  // not fit in 2.
  int32_t capacity = 2;
  EXPECT_EQ(fen_binary_pop_bytes(abc, 4, 0, out, &capacity), FEN_ENOROOM);
  capacity = 8;
  EXPECT_EQ(fen_binary_pop_bytes(abc, 4, 0, out, &capacity), 4);
  EXPECT_EQ(capacity, 3);
  EXPECT_EQ(std::memcmp(out, "ABC", 3), 0);
  // The last error reads 0 after a success, although the call before it was refused.
  EXPECT_EQ(fen_get_last_error(), 0);

  // The high word is 1 and the low word 0, a length of 2^32. Dropping the high word would make it
  // look like an empty string.
  const unsigned char high_word[] = {0xFE, 0, 0, 0, 1, 0, 0, 0, 0};
  capacity = 8;
  EXPECT_EQ(fen_binary_pop_bytes(high_word, 9, 0, out, &capacity), FEN_EUNSUPPORTED);
}

// Lengths near and beyond 32 bits must not wrap into a small count (the buffer is exactly as large
// as the data, so a read past it is caught by the address sanitizer).
TEST(FenPopBytes, HostileHeadersGiveShortAndCopyNothing) {
  // 0xFFFFFFFF plus a 5-byte header wraps to 4 in 32 bits, which would seem to fit in 5 bytes;
  // 0xFFFFFFFC plus 9 wraps to 5. 0x80000000 is negative as a signed length. The last row is
  // plainly short: 5 announced, 2 present.
  const std::vector<std::vector<unsigned char>> hostile = {
      {0xFD, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xFD, 0x7F, 0xFF, 0xFF, 0xFF, 'x'},
      {0xFD, 0x80, 0x00, 0x00, 0x00, 'x'},
      {0xFE, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFC},
      {0x05, 'a', 'b'},
  };
  for (const auto& bytes : hostile) {
    auto copy = std::make_unique<unsigned char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    std::vector<unsigned char> out(16, 0xEE);
    int32_t capacity = 16;
    EXPECT_EQ(fen_binary_pop_bytes(copy.get(), static_cast<int32_t>(bytes.size()), 0, out.data(), &capacity),
              FEN_ESHORT);
    EXPECT_EQ(fen_get_last_error(), FEN_ESHORT);
    EXPECT_EQ(capacity, 16);
    EXPECT_EQ(out[0], 0xEE);
  }
  unsigned char one = 0x00;
  int32_t capacity = 4;
  unsigned char out[4];
  // A start at the end (1) and one beyond it (5) both count as short data.
  EXPECT_EQ(fen_binary_pop_bytes(&one, 1, 1, out, &capacity), FEN_ESHORT);
  EXPECT_EQ(fen_binary_pop_bytes(&one, 1, 5, out, &capacity), FEN_ESHORT);
}

TEST(FenNumbers, PushAndPopStayInsideTheBuffer) {
  unsigned char buffer[8] = {};
  // Bytes 6 to 9 would be needed in a buffer of 8. Byte 6 staying 0 shows that the part that fits
  // is not written either.
  EXPECT_EQ(fen_binary_push_u32(buffer, 6, 8, 0x11223344), FEN_ENOROOM);
  EXPECT_EQ(buffer[6], 0);
  EXPECT_EQ(fen_binary_push_u32(buffer, 4, 8, 0x11223344), 8);
  EXPECT_EQ(buffer[4], 0x11);
  EXPECT_EQ(buffer[7], 0x44);
  uint32_t value = 0;
  // 4 + 4 reaches the end exactly and is allowed; starting at 5 would need a ninth byte.
  EXPECT_EQ(fen_binary_pop_u32(buffer, 8, 4, &value), 8);
  EXPECT_EQ(value, 0x11223344u);
  EXPECT_EQ(fen_binary_pop_u32(buffer, 8, 5, &value), FEN_ENOROOM);
  EXPECT_EQ(fen_binary_pop_u32(buffer, 2, 0, &value), FEN_ENOROOM);
  uint8_t byte = 0;
  EXPECT_EQ(fen_binary_pop_u8(buffer, 8, 7, &byte), 8);
  EXPECT_EQ(byte, 0x44);
  EXPECT_EQ(fen_binary_pop_u8(buffer, 8, 8, &byte), FEN_ENOROOM);
}

TEST(FenText, HexToBytes) {
  unsigned char out[4] = {};
  // The 0x prefix is skipped, and the odd last digit becomes the high half of its byte: 2 gives
  // 0x20.
  fen_hex_to_bytes(out, 4, "0x1A2");
  EXPECT_EQ(out[0], 0x1A);
  EXPECT_EQ(out[1], 0x20);
  unsigned char one[2] = {0, 0};
  // The size of 1 limits the output, so one[1] acts as a guard byte.
  fen_hex_to_bytes(one, 1, "1A2B");
  EXPECT_EQ(one[0], 0x1A);
  EXPECT_EQ(one[1], 0);
  unsigned char untouched[1] = {0x55};
  // A text of a single digit writes nothing, unlike the odd digit at the end of a longer text.
  fen_hex_to_bytes(untouched, 1, "7");
  EXPECT_EQ(untouched[0], 0x55);
  // An invalid digit has the value 0, just like '0', so the value alone cannot tell them apart.
  EXPECT_EQ(fen_hex_digit_value('g'), 0);
  EXPECT_EQ(fen_isxdigit('f') + fen_isxdigit('F') + fen_isxdigit('9') + fen_isxdigit('g'), 3);
}

TEST(FenText, AddressTextsAndBoundedCopies) {
  unsigned char loopback6[16] = {};
  loopback6[15] = 1;
  char text[64];
  EXPECT_STREQ(fen_ipv6_to_string(loopback6, 16, text, sizeof text), "0:0:0:0:0:0:0:1");
  EXPECT_STREQ(fen_ipv6_to_string(loopback6, 4, text, sizeof text), "ERROR");
  const unsigned char v4[4] = {127, 0, 0, 1};
  EXPECT_STREQ(fen_ipv4_to_string(v4, 4, text, sizeof text), "127.0.0.1");
  char small[32];
  // 40 characters are cut to 31 plus the terminator, and the answer 1 reports the cut.
  EXPECT_EQ(fen_strcpy_bounded(small, sizeof small, "0123456789012345678901234567890123456789"), 1);
  EXPECT_EQ(std::strlen(small), 31u);
  EXPECT_EQ(fen_strcpy_bounded(small, sizeof small, "short"), 0);
  char eight[8];
  fen_snprintf(eight, sizeof eight, "%s", "abcdefghijklmnopqrst");
  EXPECT_STREQ(eight, "abcdefg");
}

}  // namespace
