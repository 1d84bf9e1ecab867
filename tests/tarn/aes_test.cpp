// AES against the published vectors and against OpenSSL's EVP.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <random>
#include <string>
#include <vector>

#include "tarn/lib/aes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex) {
  Bytes out;
  // Takes two digits per byte, so "2b7e" becomes 0x2b, 0x7e. The bound i + 1 drops a single digit
  // left at the end: "abc" gives only 0xab.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(TarnAes, BlockOperationsReproduceTheFips197Examples) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // Covers the three key sizes: two keys of 16 bytes, one of 24 and one of 32.
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    const Bytes key = FromHex(c.key), plain = FromHex(c.plain), cipher = FromHex(c.cipher);
    tarn_aes_key enc, dec;
    tarn_aes_set_encrypt_key(key.data(), static_cast<uint32_t>(key.size()), &enc);
    tarn_aes_set_decrypt_key(key.data(), static_cast<uint32_t>(key.size()), &dec);
    // The length is kept in bytes, not in bits or 32-bit words.
    EXPECT_EQ(enc.key_length, key.size());
    Bytes out(16);
    tarn_aes_encrypt_block(plain.data(), out.data(), &enc);
    EXPECT_EQ(out, cipher) << c.key;
    // Input and output are the same buffer here, so the block function must also work in place.
    tarn_aes_decrypt_block(out.data(), out.data(), &dec);
    EXPECT_EQ(out, plain) << c.key;
  }
}

TEST(TarnAes, CbcReproducesTheSp80038aVectors) {
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  // Four whole blocks, 64 bytes, shared by the cases below, so nothing is filled up and the cipher
  // text is as long as the plain text.
  const Bytes plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
       "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const Case& c : cases) {
    const Bytes key = FromHex(c.key), cipher = FromHex(c.cipher);
    tarn_aes_key enc, dec;
    tarn_aes_set_encrypt_key(key.data(), static_cast<uint32_t>(key.size()), &enc);
    tarn_aes_set_decrypt_key(key.data(), static_cast<uint32_t>(key.size()), &dec);
    // Works on a copy, because the calls change the vector they are given and each case must start
    // from the same one.
    Bytes vector = iv, out(64);
    tarn_aes_cbc_encrypt(&enc, vector.data(), plain.data(), 64, out.data());
    EXPECT_EQ(out, cipher) << c.key;
    // Encryption leaves the last cipher block in the vector. That is the value CBC needs to go on
    // with a following call.
    EXPECT_EQ(vector, Bytes(cipher.end() - 16, cipher.end()));
    // The encryption has moved the vector on, and decryption must start from the original one or
    // the first block comes out wrong.
    vector = iv;
    Bytes back(64);
    tarn_aes_cbc_decrypt(&dec, vector.data(), cipher.data(), 64, back.data());
    EXPECT_EQ(back, plain) << c.key;
    // Decryption has to leave the last cipher block too, not the last plain block, so that both
    // directions can continue in step.
    EXPECT_EQ(vector, Bytes(cipher.end() - 16, cipher.end()));
  }
}

TEST(TarnAes, PartialLastBlockRoundTripsAndLeavesBothVectorsEqual) {
  const Bytes key(16, 0x42);
  tarn_aes_key enc, dec;
  tarn_aes_set_encrypt_key(key.data(), 16, &enc);
  tarn_aes_set_decrypt_key(key.data(), 16, &dec);
  // 20 bytes are one whole block and 4 bytes of a second, so the cipher text takes 32 bytes while
  // the decrypted text takes 20.
  Bytes plain(20);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  Bytes send_iv(16, 1), receive_iv(16, 1), cipher(32, 0xEE), back(20);
  tarn_aes_cbc_encrypt(&enc, send_iv.data(), plain.data(), 20, cipher.data());
  // The length given is that of the plain text, 20, although 32 cipher bytes are read to recover
  // it.
  tarn_aes_cbc_decrypt(&dec, receive_iv.data(), cipher.data(), 20, back.data());
  EXPECT_EQ(back, plain);
  // The vector is the whole second cipher block, even though only 4 of its 16 bytes stand for
  // plain text.
  EXPECT_EQ(send_iv, Bytes(cipher.begin() + 16, cipher.end()));
  EXPECT_EQ(receive_iv, send_iv);
}

TEST(TarnAes, TwoCallsChainLikeOne) {
  const Bytes key(24, 0x17);
  tarn_aes_key enc;
  tarn_aes_set_encrypt_key(key.data(), 24, &enc);
  Bytes plain(32, 0x5A), once(32), twice(32);
  Bytes iv1(16, 9), iv2(16, 9);
  tarn_aes_cbc_encrypt(&enc, iv1.data(), plain.data(), 32, once.data());
  // iv2 carries the chain: the first call leaves cipher block one in it, and the second call mixes
  // that into plain block two. The equal plain blocks would make a restarted chain show up as a
  // repeated cipher block.
  tarn_aes_cbc_encrypt(&enc, iv2.data(), plain.data(), 16, twice.data());
  tarn_aes_cbc_encrypt(&enc, iv2.data(), plain.data() + 16, 16, twice.data() + 16);
  EXPECT_EQ(once, twice);
  EXPECT_EQ(iv1, iv2);
}

TEST(TarnAes, ZeroLengthWritesNothingAndKeepsTheVector) {
  const Bytes key(32, 3);
  tarn_aes_key enc;
  tarn_aes_set_encrypt_key(key.data(), 32, &enc);
  Bytes iv(16, 0x33), out(16, 0xCC);
  // With length 0 the input pointer may be null, so it must not be read. The fill values 0x33 and
  // 0xCC reveal any write to the vector or the output.
  tarn_aes_cbc_encrypt(&enc, iv.data(), nullptr, 0, out.data());
  EXPECT_EQ(iv, Bytes(16, 0x33));
  EXPECT_EQ(out, Bytes(16, 0xCC));
}

const EVP_CIPHER* EvpCbc(size_t key_length) {
  return key_length == 16 ? EVP_aes_128_cbc() : key_length == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// EVP over the plain text completed by zero bytes, which is what the last partial block means.
Bytes EvpEncrypt(const Bytes& key, const Bytes& iv, Bytes plain) {
  // Rounds up to whole blocks: 20 becomes 35 / 16 * 16 = 32, while 32 stays 32 and 0 stays 0.
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  Bytes out(plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EvpCbc(key.size()), nullptr, key.data(), iv.data());
  // With padding on, EVP would append a whole extra block to input that already ends on a block
  // boundary, and the cipher text would be 16 bytes longer than the one under test.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0, tail = 0;
  EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  // Cuts off the spare block that was reserved for EVP. With padding off and whole blocks as
  // input, the final call adds nothing, so tail is 0.
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

TEST(TarnAes, HundredRandomCasesAgreeWithOpenSslEvp) {
  // The fixed seed repeats the same key sizes and lengths in every run. Keys, vectors and plain
  // texts come from RAND_bytes and differ from run to run.
  std::mt19937 rng(20260101);
  const size_t key_lengths[] = {16, 24, 32};
  for (int i = 0; i < 100; ++i) {
    const size_t key_length = key_lengths[rng() % 3];
    // Lengths run from 0 to 299, so empty input, whole blocks and partial last blocks can all
    // occur.
    const size_t length = rng() % 300;
    Bytes key(key_length), iv(16), plain(length);
    ASSERT_EQ(RAND_bytes(key.data(), static_cast<int>(key.size())), 1);
    ASSERT_EQ(RAND_bytes(iv.data(), 16), 1);
    if (length > 0) {
      ASSERT_EQ(RAND_bytes(plain.data(), static_cast<int>(length)), 1);
    }
    const Bytes expected = EvpEncrypt(key, iv, plain);

    tarn_aes_key enc, dec;
    tarn_aes_set_encrypt_key(key.data(), static_cast<uint32_t>(key_length), &enc);
    tarn_aes_set_decrypt_key(key.data(), static_cast<uint32_t>(key_length), &dec);
    // Sized by the expected result, since a partial last block still produces 16 bytes: a length
    // of 20 needs room for 32.
    Bytes vector = iv, cipher(expected.size());
    tarn_aes_cbc_encrypt(&enc, vector.data(), plain.data(), static_cast<uint32_t>(length), cipher.data());
    ASSERT_EQ(cipher, expected) << "case " << i << " key " << key_length << " length " << length;
    // An empty cipher text has no last block, and end() - 16 would point before its start.
    if (length > 0) {
      EXPECT_EQ(vector, Bytes(expected.end() - 16, expected.end()));
    }

    // Holds only the plain length, so decryption must not write out the zero bytes that filled the
    // last block.
    Bytes back(length);
    vector = iv;
    tarn_aes_cbc_decrypt(&dec, vector.data(), cipher.data(), static_cast<uint32_t>(length), back.data());
    EXPECT_EQ(back, plain) << "case " << i;
  }
}

}  // namespace
