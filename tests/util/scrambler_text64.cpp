// The 64-symbol text encoding of scrambled settings values.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/scrambler_constants.h"
#include "util/text64.h"

namespace {

// EncodedText64Length counts the NUL, EncodeText64 returns the symbols without it. The '?' filling
// shows that the NUL was really written.
std::string Encode(const std::vector<BYTE>& bytes) {
  std::string text(EncodedText64Length(bytes.size()), '?');
  const size_t n = EncodeText64(bytes.data(), bytes.size(), text.data(), text.size());
  EXPECT_EQ(text[n], '\0');
  text.resize(n);
  return text;
}

// Turns symbols into their 6-bit values, so the grouping can be tested whatever the order of the
// alphabet.
std::vector<int> Indices(const std::string& text) {
  std::vector<int> out;
  for (char c : text) out.push_back(DecodeText64Char(c));
  return out;
}

// The capacity must hold the whole result, as DecodeText64 answers 0 when the room is too small
// and the vector then comes back empty.
std::vector<BYTE> Decode(const std::string& text, size_t capacity = 64) {
  std::vector<BYTE> bytes(capacity);
  bytes.resize(DecodeText64(text.c_str(), bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

// There is no padding: one byte left over takes 2 symbols and two take 3, so 4 bytes need 4 + 2 =
// 6. Decoding rounds down instead: 3 symbols are 18 bits, which hold 2 bytes.
TEST(Text64, EncodedLengthsForOneToSevenBytes) {
  const size_t expected[] = {2, 3, 4, 6, 7, 8, 10};
  for (size_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Encode(std::vector<BYTE>(n, 0xA5)).size(), expected[n - 1]);
    EXPECT_EQ(EncodedText64Length(n), expected[n - 1] + 1);
  }
  EXPECT_EQ(DecodedText64Length(4), 3u);
  EXPECT_EQ(DecodedText64Length(10), 7u);
  EXPECT_EQ(DecodedText64Length(3), 2u);
}

TEST(Text64, GroupsGiveTheLowSixBitsFirst) {
  // 0xFEA445 = 5 + 17*64 + 42*4096 + 63*262144, stored as the bytes 45 A4 FE.
  EXPECT_EQ(Indices(Encode({0x45, 0xA4, 0xFE})), (std::vector<int>{5, 17, 42, 63}));
  // A short group has zeros for the bits it lacks: 0xA445 = 5 + 17*64 + 10*4096, where 10 is what
  // remains of 42, and 0xC5 = 5 + 3*64.
  EXPECT_EQ(Indices(Encode({0x45, 0xA4})), (std::vector<int>{5, 17, 10}));
  EXPECT_EQ(Indices(Encode({0xC5})), (std::vector<int>{5, 3}));
  EXPECT_EQ(Indices(Encode({0x45, 0xA4, 0xFE, 0xC5})), (std::vector<int>{5, 17, 42, 63, 5, 3}));
}

TEST(Text64, AlphabetMapsBothWaysAndAvoidsSettingsSyntax) {
  const std::string_view alphabet(kText64Alphabet);
  ASSERT_EQ(alphabet.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(DecodeText64Char(alphabet[i]), i);
  int members = 0;
  // Goes through all byte values, those above 127 included, which are negative where char is
  // signed. Exactly 64 hits mean that nothing outside the alphabet decodes.
  for (int c = 0; c < 256; ++c) members += DecodeText64Char(static_cast<char>(c)) >= 0;
  EXPECT_EQ(members, 64);
  // The explicit length carries the view past the embedded NUL, which has to be a stranger too
  // because it ends the text.
  for (char c : std::string_view(" \t\"'=;[]%\\\r\n\0", 14)) EXPECT_EQ(DecodeText64Char(c), -1) << int(c);
}

// Lengths up to 40 pass through each remainder of 3 many times, and stay below the 64 bytes that
// Decode offers by default.
TEST(Text64, RoundTripsEveryLength) {
  for (size_t n = 1; n <= 40; ++n) {
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i * 37 + n);
    EXPECT_EQ(Decode(Encode(bytes)), bytes) << n;
  }
}

// Only bytes complete before the stranger are kept: 5 symbols are 30 bits and give 3 bytes, 7 are
// 42 bits and give 5. One symbol alone gives none.
TEST(Text64, DecodingStopsAtTheFirstStranger) {
  const std::vector<BYTE> original = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::string text = Encode(original);  // 12 symbols
  const struct {
    size_t at;
    size_t bytes;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {11, 8}};
  for (const auto& c : cases) {
    std::string broken = text;
    broken[c.at] = '=';
    EXPECT_EQ(Decode(broken), std::vector<BYTE>(original.begin(), original.begin() + static_cast<long>(c.bytes)))
        << c.at;
  }
}

TEST(Text64, RefusalsAnswerZero) {
  BYTE bytes[8];
  char text[8];
  EXPECT_EQ(EncodeText64(nullptr, 3, text, sizeof text), 0u);
  EXPECT_EQ(EncodeText64(bytes, 3, nullptr, sizeof text), 0u);
  EXPECT_EQ(EncodeText64(bytes, 0, text, sizeof text), 0u);
  EXPECT_EQ(EncodeText64(bytes, 3, text, 4), 0u);  // needs 5 with the NUL
  // This call also fills text with the four symbols that the decoding checks below read, so it has
  // to come before them.
  EXPECT_EQ(EncodeText64(bytes, 3, text, 5), 4u);
  EXPECT_EQ(DecodeText64(nullptr, bytes, sizeof bytes), 0u);
  EXPECT_EQ(DecodeText64(text, nullptr, sizeof bytes), 0u);
  EXPECT_EQ(DecodeText64("", bytes, sizeof bytes), 0u);
  // Too little room is refused outright, with 0 as the answer and not the 2 bytes that would fit.
  // Three are enough, since decoded bytes get no NUL.
  EXPECT_EQ(DecodeText64(text, bytes, 2), 0u);  // four symbols need three bytes
  EXPECT_EQ(DecodeText64(text, bytes, 3), 3u);
}
