// Blowfish: the published vectors in the record stream's byte order, and agreement with OpenSSL.
// OpenSSL 3 keeps Blowfish only behind its deprecated BF_* calls (or the legacy provider); the
// cross-check uses BF_set_key / BF_ecb_encrypt, which need no provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "fen/lib/blowfish.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <algorithm>
#include <cstring>

#include "test_bytes.h"

namespace {

using fencrypto_test::Bytes;
using fencrypto_test::FromHex;
using fencrypto_test::ToHex;

// The published vectors write each block as two big-endian halves; the record stream lays each
// half out little-endian, so its bytes are the published ones reversed within each half.
Bytes ToStreamOrder(Bytes block) {
  // The swaps work on indexes 0 to 7, so the block must hold at least 8 bytes. 01020304 05060708
  // becomes 04030201 08070605. Applying it a second time gives the first order back, so the same
  // helper converts in both directions.
  std::swap(block[0], block[3]);
  std::swap(block[1], block[2]);
  std::swap(block[4], block[7]);
  std::swap(block[5], block[6]);
  return block;
}

std::uint32_t BigEndianWord(const Bytes& b, int at) {
  // Each byte is widened before its shift: left as a plain byte it would be promoted to int, and a
  // value of 0x80 or more shifted by 24 would not fit. Bytes 01 23 45 67 give 0x01234567.
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
         b[at + 3];
}

// All three fields are hex text. The key length is never stored apart: it follows from the text,
// two digits a byte, so "f0" is a one-byte key.
struct Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Eric Young's ECB set and Schneier's variable-length keys (1, 2, 3, 24 and 26 bytes).
constexpr Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "b1b8cc0b250f09a0"},
    {"0101010101010101", "0123456789abcdef", "fa34ec4847b268b2"},
    {"1f1f1f1f0e0e0e0e", "0123456789abcdef", "a790795108ea3cae"},
    {"e0fee0fef1fef1fe", "0123456789abcdef", "c39e072d9fac631d"},
    {"0000000000000000", "ffffffffffffffff", "014933e0cdaff6e4"},
    {"ffffffffffffffff", "0000000000000000", "f21e9a77b71c49bc"},
    {"0123456789abcdef", "0000000000000000", "245946885754369a"},
    {"fedcba9876543210", "ffffffffffffffff", "6b5c5a9c5d9e0a5a"},
    {"f0", "fedcba9876543210", "f9ad597c49db005e"},
    {"f0e1", "fedcba9876543210", "e91d21c1d961a6d6"},
    {"f0e1d2", "fedcba9876543210", "e9c2b70a1bc65cf3"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
    {"6162636465666768696a6b6c6d6e6f707172737475767778797a", "424c4f5746495348", "324ed0fef413a203"},
};

// The check inside is an EXPECT, since a gtest ASSERT needs a function returning void. A refused
// key therefore marks the test as failed, but the context is still returned and the caller goes on
// with it.
blowfish_context Schedule(const Bytes& key) {
  blowfish_context context;
  EXPECT_EQ(blowfish_init(&context, key.data(), int(key.size())), 0);
  return context;
}

// The cipher works in place on two words, and the decryption starts from the words the encryption
// has just produced. A wrong encryption can therefore show up in both pairs of checks.
TEST(Blowfish, PublishedVectorsOnHalves) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.key);
    blowfish_context context = Schedule(FromHex(v.key));
    Bytes plain = FromHex(v.plain);
    Bytes cipher = FromHex(v.cipher);
    std::uint32_t left = BigEndianWord(plain, 0);
    std::uint32_t right = BigEndianWord(plain, 4);
    blowfish_encrypt(&context, &left, &right);
    EXPECT_EQ(left, BigEndianWord(cipher, 0));
    EXPECT_EQ(right, BigEndianWord(cipher, 4));
    blowfish_decrypt(&context, &left, &right);
    EXPECT_EQ(left, BigEndianWord(plain, 0));
    EXPECT_EQ(right, BigEndianWord(plain, 4));
  }
}

TEST(Blowfish, PublishedVectorsInStreamByteOrder) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.key);
    blowfish_context context = Schedule(FromHex(v.key));
    // Plain and cipher text go through the same reordering, so only the byte layout separates this
    // from the test on halves.
    Bytes block = ToStreamOrder(FromHex(v.plain));
    blowfish_encrypt_blocks(&context, block.data(), block.size());
    EXPECT_EQ(ToHex(block), ToHex(ToStreamOrder(FromHex(v.cipher))));
    blowfish_decrypt_blocks(&context, block.data(), block.size());
    EXPECT_EQ(ToHex(block), ToHex(ToStreamOrder(FromHex(v.plain))));
  }
}

TEST(Blowfish, StreamBlockBytesAreLittleEndianHalves) {
  blowfish_context context = Schedule(FromHex("0123456789abcdef"));
  Bytes block = FromHex("0102030405060708");
  blowfish_encrypt_blocks(&context, block.data(), block.size());

  // These are the block's bytes read with the lowest first: 01 02 03 04 is 0x04030201. The words
  // are written out by hand, so this check doesn't depend on ToStreamOrder.
  std::uint32_t left = 0x04030201u;
  std::uint32_t right = 0x08070605u;
  blowfish_encrypt(&context, &left, &right);
  // Each cast keeps the low 8 bits of the shifted word, which lays every half out from its lowest
  // byte to its highest.
  const Bytes expected = {std::uint8_t(left),        std::uint8_t(left >> 8),  std::uint8_t(left >> 16),
                          std::uint8_t(left >> 24),  std::uint8_t(right),      std::uint8_t(right >> 8),
                          std::uint8_t(right >> 16), std::uint8_t(right >> 24)};
  EXPECT_EQ(ToHex(block), ToHex(expected));
}

TEST(Blowfish, KeyBytesAreUsedCyclically) {
  // A five-byte key feeds the P-array k0k1k2k3, k4k0k1k2, ...: the same stream as the key repeated.
  const Bytes key = FromHex("a1b2c3d4e5");
  // Fifteen bytes are three whole copies of the key, so wrapping at 15 lands on the same key byte
  // as wrapping at 5. A length that isn't a multiple of 5 would break the match.
  const Bytes repeated = FromHex("a1b2c3d4e5a1b2c3d4e5a1b2c3d4e5");
  blowfish_context a = Schedule(key);
  blowfish_context b = Schedule(repeated);
  // The compare covers the whole struct, so it holds only while nothing in the context, such as a
  // stored key length, differs between the two keys.
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(Blowfish, KeyLengthOutsideTheScheduleIsRefused) {
  blowfish_context context;
  // The known fill lets the last check see whether a refused key has already altered the first
  // P-array word.
  std::memset(&context, 0x5a, sizeof context);
  // The P-array takes 18 words of 4 bytes, 72 key bytes in all, so 73 is the first length that is
  // too long.
  const Bytes key(73, 0x11);
  EXPECT_EQ(blowfish_init(&context, key.data(), 0), -6);
  EXPECT_EQ(blowfish_init(&context, key.data(), 73), -6);
  EXPECT_EQ(blowfish_init(&context, nullptr, 8), -6);
  EXPECT_EQ(context.p[0], 0x5a5a5a5au);
}

TEST(Blowfish, AgreesWithOpenSslOnRandomKeysAndBlocks) {
  // The fixed seed repeats the same keys and data on every run, so a failing round can be
  // reproduced.
  fencrypto_test::RandomBytes random(20240611);
  for (int round = 0; round < 200; ++round) {
    const Bytes key = random.Next(std::size_t(random.Between(1, 72)));
    // The length is a multiple of 8, so neither library meets a partial block.
    const Bytes data = random.Next(8 * std::size_t(random.Between(1, 16)));
    SCOPED_TRACE("key " + ToHex(key) + " data " + ToHex(data));

    BF_KEY reference;
    BF_set_key(&reference, int(key.size()), key.data());
    Bytes expected(data.size());
    for (std::size_t at = 0; at < data.size(); at += 8)
      BF_ecb_encrypt(data.data() + at, expected.data() + at, &reference, BF_ENCRYPT);

    blowfish_context context = Schedule(key);
    Bytes block = data;
    // BF_ecb_encrypt handles one 8-byte block a call with big-endian halves. Each block is
    // therefore turned into stream order, encrypted, and turned back before it is compared with
    // the reference.
    for (std::size_t at = 0; at < block.size(); at += 8) {
      Bytes one(block.begin() + long(at), block.begin() + long(at) + 8);
      one = ToStreamOrder(one);
      blowfish_encrypt_blocks(&context, one.data(), one.size());
      one = ToStreamOrder(one);
      std::copy(one.begin(), one.end(), block.begin() + long(at));
    }
    ASSERT_EQ(ToHex(block), ToHex(expected));

    // Here the whole run goes through a single call, where the loop above passed one block at a
    // time. A round trip alone would also pass if both calls did nothing; the comparison with
    // OpenSSL rules that out.
    Bytes stream = data;
    blowfish_encrypt_blocks(&context, stream.data(), stream.size());
    blowfish_decrypt_blocks(&context, stream.data(), stream.size());
    ASSERT_EQ(ToHex(stream), ToHex(data));
  }
}

TEST(Blowfish, PartialTrailingBlockIsLeftAlone) {
  blowfish_context context = Schedule(FromHex("0011223344556677"));
  // Thirteen bytes make one whole block and five left over. The second check shows that the whole
  // block was still encrypted, and that the odd length didn't make the call skip everything.
  Bytes data = FromHex("00112233445566778899aabbcc");
  blowfish_encrypt_blocks(&context, data.data(), data.size());
  EXPECT_EQ(ToHex(Bytes(data.begin() + 8, data.end())), "8899aabbcc");
  EXPECT_NE(ToHex(Bytes(data.begin(), data.begin() + 8)), "0011223344556677");
}

}  // namespace
