// Small helpers of the cipher tests: hexadecimal fixtures and reproducible random bytes.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fencrypto_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromHex(std::string_view hex) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  // Testing i + 1 keeps the loop out of empty text without subtracting from an unsigned size, and
  // it drops a lone last digit: "abc" gives the single byte 0xab.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::uint8_t(value(hex[i]) << 4 | value(hex[i + 1])));
  return out;
}

// Each byte gives two lower-case digits, so 0x0a becomes "0a"; fixtures compared with this text
// must be lower case.
inline std::string ToHex(const std::uint8_t* data, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// A fixed seed: a failure reproduces on every run.
class RandomBytes {
 public:
  explicit RandomBytes(std::uint32_t seed) : engine_(seed) {}
  Bytes Next(std::size_t n) {
    Bytes b(n);
    // Each byte is the low eight bits of one engine output.
    for (auto& x : b) x = std::uint8_t(engine_());
    return b;
  }
  // Both ends are included. The draw advances the same engine as Next, so the order of calls
  // decides the later values.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

 private:
  std::mt19937 engine_;
};

}  // namespace fencrypto_test
