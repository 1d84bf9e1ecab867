// AES tables, computed at compile time from the field arithmetic of GF(2^8).
#pragma once

#include <array>
#include <cstdint>

namespace tarn_aes_detail {

constexpr uint8_t Xtime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00)); }

constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = Xtime(a);
    b >>= 1;
  }
  return product;
}

// a^254 is the multiplicative inverse of a (and 0 stays 0).
constexpr uint8_t Inverse(uint8_t a) {
  uint8_t result = 1;
  uint8_t base = a;
  for (int e = 254; e > 0; e >>= 1) {
    if (e & 1) result = Multiply(result, base);
    base = Multiply(base, base);
  }
  return a == 0 ? 0 : result;
}

constexpr uint8_t Rotl8(uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }

constexpr uint8_t SubstituteByte(uint8_t a) {
  const uint8_t b = Inverse(a);
  return static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
}

constexpr uint32_t Rotr32(uint32_t v, int n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
}

struct Tables {
  std::array<uint8_t, 256> sbox{};
  std::array<uint8_t, 256> inv_sbox{};
  // enc[r][x]: what byte x of row r adds to its column after SubBytes and MixColumns;
  // dec[r][x]: the same for InvSubBytes and InvMixColumns.
  std::array<std::array<uint32_t, 256>, 4> enc{};
  std::array<std::array<uint32_t, 256>, 4> dec{};
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) t.sbox[x] = SubstituteByte(static_cast<uint8_t>(x));
  for (int x = 0; x < 256; ++x) t.inv_sbox[t.sbox[x]] = static_cast<uint8_t>(x);
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.sbox[x];
    const uint32_t e = Word(Multiply(s, 2), s, s, Multiply(s, 3));
    const uint8_t v = t.inv_sbox[x];
    const uint32_t d = Word(Multiply(v, 14), Multiply(v, 9), Multiply(v, 13), Multiply(v, 11));
    for (int r = 0; r < 4; ++r) {
      t.enc[r][x] = Rotr32(e, 8 * r);
      t.dec[r][x] = Rotr32(d, 8 * r);
    }
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

inline constexpr uint32_t kRoundConstants[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                                 0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

}  // namespace tarn_aes_detail
