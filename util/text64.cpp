// The 64-symbol text encoding.
#include "util/text64.h"

#include <array>
#include <cstring>
#include <string_view>

#include "util/scrambler_constants.h"

namespace {

constexpr std::string_view kAlphabet{kText64Alphabet};

// Checked while compiling, so an alphabet that breaks a rule stops the build.
constexpr bool AlphabetIsUsable() {
  constexpr char kRefused[] = " \t\"'=;[]%\\";
  // 64 symbols and the closing NUL.
  if (sizeof(kText64Alphabet) != 65) {
    return false;
  }
  for (size_t i = 0; i < 64; ++i) {
    const char c = kText64Alphabet[i];
    // Where char is signed, bytes above 127 are negative and fail the first comparison.
    if (c <= ' ' || c > '~') {
      return false;
    }
    for (char refused : kRefused) {
      if (c == refused) {
        return false;
      }
    }
    // A repeated symbol would have two indices, and decoding could return only one of them.
    for (size_t j = 0; j < i; ++j) {
      if (kText64Alphabet[j] == c) {
        return false;
      }
    }
  }
  return true;
}
static_assert(AlphabetIsUsable(), "the alphabet needs 64 distinct printable characters that settings keep as they are");

constexpr std::array<signed char, 256> MakeIndexTable() {
  std::array<signed char, 256> table{};
  // Zero is a valid index, so strangers must be marked with -1 before the symbols are entered.
  table.fill(-1);
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
  return table;
}
constexpr std::array<signed char, 256> kIndexOf = MakeIndexTable();

}  // namespace

// Rounds 4n/3 up and adds the NUL: 1, 2 and 3 bytes need 3, 4 and 5 characters.
size_t EncodedText64Length(size_t n) { return (4 * n + 2) / 3 + 1; }

// Rounds down: 2, 3 and 4 symbols give 1, 2 and 3 bytes.
size_t DecodedText64Length(size_t n) { return 3 * n / 4; }

size_t EncodeText64(const BYTE* bytes, size_t count, char* text, size_t capacity) {
  if (bytes == nullptr || text == nullptr || count < 1 || EncodedText64Length(count) > capacity) {
    return 0;
  }
  char* out = text;
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    // The first byte is lowest: bytes 1, 2, 3 make 0x030201, which gives the indices 1, 8, 48, 0.
    const DWORD group = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16;
    *out++ = kAlphabet[group & 0x3F];
    *out++ = kAlphabet[group >> 6 & 0x3F];
    *out++ = kAlphabet[group >> 12 & 0x3F];
    *out++ = kAlphabet[group >> 18 & 0x3F];
  }
  // A single byte splits into its low six and high two bits: 0xFF gives the indices 63 and 3.
  if (count - i == 1) {
    *out++ = kAlphabet[bytes[i] & 0x3F];
    *out++ = kAlphabet[bytes[i] >> 6];
  } else if (count - i == 2) {
    // Sixteen bits split into six, six and four, so the last symbol needs no mask.
    const DWORD group = bytes[i] | bytes[i + 1] << 8;
    *out++ = kAlphabet[group & 0x3F];
    *out++ = kAlphabet[group >> 6 & 0x3F];
    *out++ = kAlphabet[group >> 12];
  }
  *out = '\0';
  return static_cast<size_t>(out - text);
}

// The cast keeps the table index within 0 to 255 where char is signed.
int DecodeText64Char(char c) { return kIndexOf[static_cast<unsigned char>(c)]; }

size_t DecodeText64(const char* text, BYTE* bytes, size_t capacity) {
  if (text == nullptr || bytes == nullptr || text[0] == '\0') {
    return 0;
  }
  const size_t length = std::strlen(text);
  if (DecodedText64Length(length) > capacity) {
    return 0;
  }
  // Past the text's end the NUL, which is outside the alphabet, stops decoding like any stranger.
  size_t written = 0;
  for (size_t i = 0; i < length; i += 4) {
    const int s0 = DecodeText64Char(text[i]);
    // A lone symbol carries six bits, less than a byte, so it ends decoding without output.
    const int s1 = s0 < 0 ? -1 : DecodeText64Char(text[i + 1]);
    if (s1 < 0) {
      break;
    }
    // The length tests keep a short last group from reading past the NUL.
    const int s2 = i + 2 < length ? DecodeText64Char(text[i + 2]) : -1;
    const int s3 = s2 >= 0 && i + 3 < length ? DecodeText64Char(text[i + 3]) : -1;
    const DWORD group = static_cast<DWORD>(s0) | static_cast<DWORD>(s1) << 6 |
                        static_cast<DWORD>(s2 < 0 ? 0 : s2) << 12 | static_cast<DWORD>(s3 < 0 ? 0 : s3) << 18;
    // Two symbols give one byte, three give two and four give three; the spare high bits are
    // dropped.
    const size_t count = s2 < 0 ? 1 : s3 < 0 ? 2 : 3;
    if (written + count > capacity) {
      return 0;
    }
    for (size_t k = 0; k < count; ++k) {
      bytes[written++] = static_cast<BYTE>(group >> (8 * k));
    }
    if (count < 3) {
      break;
    }
  }
  return written;
}
