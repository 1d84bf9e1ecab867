// The record stream's Rijndael key: connection key bytes -> hexadecimal text -> nibble digits ->
// AES-128 key, checked against OpenSSL with the mapping worked out independently here.
#include "fen/lib/rijndael_coder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>

#include "test_bytes.h"

namespace {

using fencrypto_test::Bytes;
using fencrypto_test::FromHex;
using fencrypto_test::ToHex;

// AES key byte of a connection key byte: each nibble n becomes n below ten, n - 9 from ten up.
std::uint8_t MappedKeyByte(std::uint8_t k) {
  // Subtracting 9 gives the low nibble of the ASCII letter: 'a' is 0x61 and yields 1, 'f' is 0x66
  // and yields 6. For 0xab the two halves are 1 and 2, so the result is 16 * 1 + 2 = 0x12.
  auto m = [](int n) { return n < 10 ? n : n - 9; };
  return std::uint8_t(16 * m(k >> 4) + m(k & 15));
}

// The input must be whole 16-byte blocks: padding is off and no final call follows, so the update
// call has to produce all of the output, which is exactly as long as the input.
Bytes OpenSslAes128Ecb(const Bytes& key, const Bytes& in) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr), 1);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  Bytes out(in.size());
  int n = 0;
  EXPECT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size())), 1);
  return out;
}

TEST(RijndaelKeyText, BytesToHexIsLowerCaseAndBounded) {
  const Bytes key = FromHex("00ab10ff");
  char text[16];
  fen_bytes_to_hex(key.data(), 4, text, sizeof text);
  EXPECT_STREQ(text, "00ab10ff");

  // A text too small for every byte stops at whole bytes; a heap buffer of exactly that size lets
  // the address sanitizer see any write past it.
  auto small = std::make_unique<char[]>(6);
  // Two bytes take four digits and a terminator, five characters in all. A third byte would need
  // seven, so the sixth character gets no half-written byte.
  fen_bytes_to_hex(key.data(), 4, small.get(), 6);
  EXPECT_STREQ(small.get(), "00ab");
}

// The digit comes from the low nibble of the character code, which is why '0' to '9' map to
// themselves while 'a' (0x61) gives '1'. A nibble above nine does not arise from hexadecimal text;
// 0x3f ends in 15 and gives the upper-case 'F'.
TEST(RijndaelKeyText, NibbleDigitsOfCharacters) {
  EXPECT_EQ(fen_nibble_to_hex('0'), '0');
  EXPECT_EQ(fen_nibble_to_hex('9'), '9');
  EXPECT_EQ(fen_nibble_to_hex('a'), '1');
  EXPECT_EQ(fen_nibble_to_hex('f'), '6');
  EXPECT_EQ(fen_nibble_to_hex(0x3f), 'F');
}

TEST(RijndaelKeyText, ExpandRepeatsTheTextCyclically) {
  char material[FEN_RIJNDAEL_KEY_MATERIAL_SIZE];
  fen_expand_key_material("0a9f", material, sizeof material);
  EXPECT_EQ(std::strlen(material), 319u);
  EXPECT_EQ(std::string(material, 12), "019601960196");
  // Position 318 is the last digit before the terminator. 318 % 4 is 2, so it must come from the
  // '9' of the text, which shows that the cycle holds to the very end.
  EXPECT_EQ(material[318], fen_nibble_to_hex("0a9f"[318 % 4]));

  // An empty text has no digit to repeat, so the result must be an empty string. The buffer has
  // exactly the size passed in.
  auto empty = std::make_unique<char[]>(4);
  fen_expand_key_material("", empty.get(), 4);
  EXPECT_STREQ(empty.get(), "");
}

// The mapping loses information: 0xa1 and 0x1a both end as 0x11, so different connection keys can
// lead to the same AES key.
TEST(RijndaelCoder, NibblesAboveNineFoldIntoOneToSix) {
  struct Case {
    std::uint8_t key_byte;
    std::uint8_t aes_byte;
  } cases[] = {{0xab, 0x12}, {0xff, 0x66}, {0x59, 0x59}, {0x00, 0x00}, {0xa1, 0x11}, {0x1a, 0x11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.key_byte));
    EXPECT_EQ(MappedKeyByte(c.key_byte), c.aes_byte);
    const Bytes key(16, c.key_byte);
    fen_rijndael_state state;
    ASSERT_EQ(fen_rijndael_coder_init(&state, key.data(), 16, RIJNDAEL_DIR_ENCRYPT), 0);
    // The stored material is the hexadecimal text the AES key is made from, cut to 32 digits, so
    // the mapping can be checked without enciphering anything.
    EXPECT_EQ(state.key.key_material, ToHex(Bytes(16, c.aes_byte)));
  }
}

TEST(RijndaelCoder, StreamKeyAgreesWithOpenSslAes128OnTheMappedKey) {
  fencrypto_test::RandomBytes random(4220);
  for (int round = 0; round < 50; ++round) {
    // The lengths cycle through 16, 24 and 32 bytes, but the expected AES key below uses the first
    // sixteen bytes alone, and key_bits must be 128 for all three.
    const int key_length = round % 3 == 0 ? 16 : round % 3 == 1 ? 24 : 32;
    const Bytes key = random.Next(std::size_t(key_length));
    const Bytes plain = random.Next(16 * std::size_t(random.Between(1, 8)));
    SCOPED_TRACE("key " + ToHex(key));

    Bytes aes_key(16);
    for (int i = 0; i < 16; ++i) aes_key[std::size_t(i)] = MappedKeyByte(key[std::size_t(i)]);

    fen_rijndael_state encoder;
    fen_rijndael_state decoder;
    ASSERT_EQ(fen_rijndael_coder_init(&encoder, key.data(), key_length, RIJNDAEL_DIR_ENCRYPT), 0);
    ASSERT_EQ(fen_rijndael_coder_init(&decoder, key.data(), key_length, RIJNDAEL_DIR_DECRYPT), 0);
    EXPECT_EQ(encoder.key.key_bits, 128);
    EXPECT_EQ(encoder.cipher.mode, RIJNDAEL_MODE_ECB);

    Bytes data = plain;
    // The coder works in place, so plain stays apart as the input for OpenSSL and as the value
    // that deciphering must restore.
    ASSERT_EQ(fen_rijndael_encrypt_blocks(&encoder, data.data(), data.size()), 0);
    ASSERT_EQ(ToHex(data), ToHex(OpenSslAes128Ecb(aes_key, plain)));
    ASSERT_EQ(fen_rijndael_decrypt_blocks(&decoder, data.data(), data.size()), 0);
    ASSERT_EQ(ToHex(data), ToHex(plain));
  }
}

TEST(RijndaelCoder, KeysThatDifferOnlyAfterByteSixteenEncipherAlike) {
  Bytes a = FromHex("00112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f");
  Bytes b = a;
  b[20] ^= 0xff;
  fen_rijndael_state sa;
  fen_rijndael_state sb;
  ASSERT_EQ(fen_rijndael_coder_init(&sa, a.data(), 32, RIJNDAEL_DIR_ENCRYPT), 0);
  ASSERT_EQ(fen_rijndael_coder_init(&sb, b.data(), 32, RIJNDAEL_DIR_ENCRYPT), 0);
  // The comparison spans the whole array, so the words that a 128-bit schedule leaves unused must
  // be equal as well.
  EXPECT_EQ(0, std::memcmp(sa.key.round_keys, sb.key.round_keys, sizeof sa.key.round_keys));
}

TEST(RijndaelCoder, ShortKeyOrFailedBlockIsACipherFailure) {
  const Bytes key(16, 0x42);
  fen_rijndael_state state;
  // Eight bytes, no bytes and a null key all give the same -1; the caller cannot tell the causes
  // apart.
  EXPECT_EQ(fen_rijndael_coder_init(&state, key.data(), 8, RIJNDAEL_DIR_ENCRYPT), -1);
  EXPECT_EQ(fen_rijndael_coder_init(&state, key.data(), 0, RIJNDAEL_DIR_ENCRYPT), -1);
  EXPECT_EQ(fen_rijndael_coder_init(&state, nullptr, 16, RIJNDAEL_DIR_ENCRYPT), -1);

  // A decoder state used to encipher: the block call refuses and the coder reports it.
  ASSERT_EQ(fen_rijndael_coder_init(&state, key.data(), 16, RIJNDAEL_DIR_DECRYPT), 0);
  Bytes data(32, 7);
  EXPECT_EQ(fen_rijndael_encrypt_blocks(&state, data.data(), data.size()), -1);
  // A refused call must leave the caller's buffer as it was, which matters because the coder
  // writes over its input.
  EXPECT_EQ(data, Bytes(32, 7));
}

}  // namespace
