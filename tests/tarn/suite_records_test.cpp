// The enciphered record body of the suites, operation by operation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarn/lib/suite.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks record bodies on their own, with no connection behind them. Keyed holds a sending and a
// receiving state set up from one 16-byte key, Encipher() makes a body with the first, and the
// tests decipher with the second. A receiving state must see the bodies in the order they were
// made, since one of the suites chains from record to record.
struct Keyed {
  tarn_cipher_state sender{};
  tarn_cipher_state receiver{};
  Keyed() {
    const Bytes key(16, 0x24);
    tarn_aes_set_encrypt_key(key.data(), 16, &sender.encrypt_key);
    tarn_aes_set_decrypt_key(key.data(), 16, &receiver.decrypt_key);
  }
};

Bytes Encipher(const tarn_suite& suite, tarn_cipher_state* state, const Bytes& plain) {
  // Padding adds at most 15 bytes and the pad count one more, so 32 spare bytes are enough. length
  // goes in as the room and comes back as the size used.
  Bytes out(plain.size() + 32);
  uint32_t length = static_cast<uint32_t>(out.size());
  EXPECT_EQ(suite.encipher(nullptr, state, plain.data(), static_cast<uint32_t>(plain.size()), out.data(), &length), 1);
  out.resize(length);
  return out;
}

TEST(TarnSuiteRecords, EncipheredSizesAndPadCounts) {
  struct Case {
    uint32_t plain;
    uint32_t enciphered;
    uint8_t pad;
  };
  // The size is the plain length rounded up to 16, plus one byte that holds the pad count: 17
  // becomes 32 + 1 = 33 with a pad of 15.
  const Case cases[] = {{1, 17, 15}, {15, 17, 1}, {16, 17, 0}, {17, 33, 15}, {32, 33, 0}, {65520, 65521, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(tarn_suite_enciphered_size(nullptr, nullptr, nullptr, c.plain), c.enciphered) << c.plain;
    Keyed k;
    const Bytes body = Encipher(tarn_suite_dh_aes, &k.sender, Bytes(c.plain, 0x61));
    EXPECT_EQ(body.size(), c.enciphered);
    EXPECT_EQ(body.back(), c.pad);
  }
}

TEST(TarnSuiteRecords, BodiesRoundTripAndSuite1ChainsWhileSuite2DoesNot) {
  for (const tarn_suite* suite : {&tarn_suite_dh_aes, &tarn_suite_dh_aes_iv}) {
    Keyed k;
    const Bytes plain = {'s', 'a', 'm', 'e'};
    const Bytes first = Encipher(*suite, &k.sender, plain);
    const Bytes second = Encipher(*suite, &k.sender, plain);
    EXPECT_EQ(first == second, suite == &tarn_suite_dh_aes_iv);
    for (const Bytes& body : {first, second}) {
      Bytes out(64);
      uint32_t length = 64;
      ASSERT_EQ(suite->decipher(nullptr, &k.receiver, body.data(), static_cast<uint32_t>(body.size()), out.data(),
                                &length),
                1);
      out.resize(length);
      EXPECT_EQ(out, plain);
    }
  }
}

TEST(TarnSuiteRecords, DecipherRefusesBodiesThatAreNotWholeBlocksAndThePadByte) {
  Keyed k;
  Bytes out(64);
  // A body needs at least one block and the pad byte, so 1 is refused along with the lengths that
  // are not 16n + 1.
  for (uint32_t length : {0u, 1u, 16u, 18u, 32u, 34u}) {
    Bytes body(length, 0x00);
    uint32_t room = 64;
    EXPECT_EQ(tarn_suite1_decipher(nullptr, &k.receiver, body.data(), length, out.data(), &room), 0) << length;
  }
}

TEST(TarnSuiteRecords, DecipherNeverWritesPastItsOutput) {
  Keyed k;
  const Bytes body = Encipher(tarn_suite_dh_aes, &k.sender, Bytes(40, 0x33));
  // The body holds 40 plain bytes, so room for 39 is one short.
  Bytes out(39);
  uint32_t room = 39;
  EXPECT_EQ(tarn_suite1_decipher(nullptr, &k.receiver, body.data(), static_cast<uint32_t>(body.size()), out.data(), &room), 0);
}

TEST(TarnSuiteRecords, EmptyBodyEnciphersToALonePadByte) {
  Keyed k;
  const Bytes body = Encipher(tarn_suite_dh_aes, &k.sender, {});
  EXPECT_EQ(body, Bytes{0x00});
}

}  // namespace
