// SHA-0: the FIPS 180 (1993) test values, and agreement with a second, deliberately plain
// implementation written here. That one takes the whole message at once and can switch the
// schedule rotation on; with it on it must equal OpenSSL's SHA-1, which vouches for its padding and
// rounds, so that with it off it is a trustworthy SHA-0 to compare against.
#include "fen/lib/sha0.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "test_bytes.h"

namespace {

using fencrypto_test::Bytes;

std::string DigestText(const std::uint32_t* words) {
  char text[41];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x%08x", words[0], words[1], words[2], words[3], words[4]);
  return text;
}

std::string Sha0(const void* data, std::size_t n) {
  sha0_context context;
  sha0_init(&context);
  sha0_update(&context, data, n);
  sha0_final(&context);
  return DigestText(context.digest);
}

std::string Sha0(const std::string& s) { return Sha0(s.data(), s.size()); }

std::string PlainSha(const Bytes& message, bool rotate) {
  Bytes m = message;
  const std::uint64_t bits = std::uint64_t(message.size()) * 8;
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(std::uint8_t(bits >> (8 * i)));

  auto rol = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
  std::array<std::uint32_t, 5> h = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
  for (std::size_t block = 0; block < m.size(); block += 64) {
    std::array<std::uint32_t, 80> w{};
    for (int t = 0; t < 16; ++t) {
      for (int b = 0; b < 4; ++b) w[t] = w[t] << 8 | m[block + std::size_t(4 * t + b)];
    }
    for (int t = 16; t < 80; ++t) {
      std::uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
      w[t] = rotate ? rol(x, 1) : x;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f = 0, k = 0;
      switch (t / 20) {
        case 0:
          f = (b & c) ^ (~b & d), k = 0x5a827999u;
          break;
        case 1:
          f = b ^ c ^ d, k = 0x6ed9eba1u;
          break;
        case 2:
          f = (b & c) ^ (b & d) ^ (c & d), k = 0x8f1bbcdcu;
          break;
        default:
          f = b ^ c ^ d, k = 0xca62c1d6u;
          break;
      }
      const std::uint32_t next = rol(a, 5) + f + e + k + w[t];
      e = d, d = c, c = rol(b, 30), b = a, a = next;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  return DigestText(h.data());
}

std::string OpenSslSha1(const Bytes& message) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(message.data(), message.size(), digest);
  return fencrypto_test::ToHex(digest, sizeof digest);
}

TEST(Sha0, Fips180TestValues) {
  EXPECT_EQ(Sha0("abc"), "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880");
  EXPECT_EQ(Sha0("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "d2516ee1acfa5baf33dfc1c471e438449ef134c8");

  // One million 'a', fed in pieces that never line up with the 64-byte blocks.
  const std::string piece(997, 'a');
  sha0_context context;
  sha0_init(&context);
  std::size_t fed = 0;
  while (fed < 1000000) {
    const std::size_t n = std::min(piece.size(), 1000000 - fed);
    sha0_update(&context, piece.data(), n);
    fed += n;
  }
  sha0_final(&context);
  EXPECT_EQ(DigestText(context.digest), "3232affa48628a26653b5aaa44541fd90d690603");
}

TEST(Sha0, IsNotSha1) {
  // The schedule without rotation is the whole difference; SHA-1 of "abc" is a9993e36...
  EXPECT_NE(Sha0("abc"), OpenSslSha1(Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(PlainSha(Bytes{'a', 'b', 'c'}, true), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Sha0, AgreesWithThePlainImplementationAcrossPaddingBoundaries) {
  fencrypto_test::RandomBytes random(180);
  for (std::size_t length = 0; length < 300; ++length) {
    const Bytes message = random.Next(length);
    SCOPED_TRACE(length);
    ASSERT_EQ(PlainSha(message, true), OpenSslSha1(message));

    // Fed in random pieces, the context buffers across blocks exactly like one update.
    sha0_context context;
    sha0_init(&context);
    std::size_t at = 0;
    while (at < message.size()) {
      const std::size_t n = std::min(message.size() - at, std::size_t(random.Between(1, 70)));
      sha0_update(&context, message.data() + at, n);
      at += n;
    }
    sha0_final(&context);
    ASSERT_EQ(DigestText(context.digest), PlainSha(message, false));
  }
}

TEST(Sha0, ByteReverseTurnsEachWord) {
  std::uint32_t words[3] = {0x01020304u, 0xa0b0c0d0u, 0x11223344u};
  sha0_byte_reverse(words, 8);
  EXPECT_EQ(words[0], 0x04030201u);
  EXPECT_EQ(words[1], 0xd0c0b0a0u);
  EXPECT_EQ(words[2], 0x11223344u);
}

}  // namespace
