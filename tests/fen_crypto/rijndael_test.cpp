// Rijndael: the FIPS-197 vectors, agreement with OpenSSL's AES in every mode and key size, and the
// results of the instance interface.
#include "fen/lib/rijndael.h"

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

// All three are hexadecimal text. The length of key selects the key size: 32, 48 or 64 digits for
// 128, 192 or 256 bits.
struct Fips197Vector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 Appendix B and Appendix C.1 to C.3.
constexpr Fips197Vector kFips197[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

struct MadeKey {
  rijndael_key_instance key;
  rijndael_cipher_instance cipher;
};

// Each digit carries four bits, so 32 digits ask for a 128-bit key. The checks here do not stop
// the test: after a failure the pair is still returned, and later checks may fail as a
// consequence. A null iv suits ECB, which does not use the vector.
MadeKey Make(int direction, const std::string& key_hex, int mode, const char* iv = nullptr) {
  MadeKey made;
  EXPECT_EQ(rijndael_make_key(&made.key, direction, int(key_hex.size() * 4), key_hex.c_str()), 1);
  EXPECT_EQ(rijndael_cipher_init(&made.cipher, mode, iv), 1);
  return made;
}

TEST(Rijndael, Fips197VectorsThroughTheRounds) {
  for (const auto& v : kFips197) {
    SCOPED_TRACE(v.key);
    const Bytes key = FromHex(v.key);
    std::uint32_t enc[RIJNDAEL_MAX_ROUND_KEYS];
    std::uint32_t dec[RIJNDAEL_MAX_ROUND_KEYS];
    const int rounds = rijndael_key_setup_enc(enc, key.data(), int(key.size() * 8));
    // The round count grows by one for every four key bytes: 16 bytes give 10 rounds, 24 give 12
    // and 32 give 14.
    EXPECT_EQ(rounds, 6 + int(key.size()) / 4);
    // Deciphering needs its own schedule but the same number of rounds, so one count serves both
    // block calls below.
    EXPECT_EQ(rijndael_key_setup_dec(dec, key.data(), int(key.size() * 8)), rounds);

    const Bytes plain = FromHex(v.plain);
    std::uint8_t out[16];
    rijndael_encrypt(enc, rounds, plain.data(), out);
    EXPECT_EQ(ToHex(out, 16), v.cipher);
    std::uint8_t back[16];
    rijndael_decrypt(dec, rounds, out, back);
    EXPECT_EQ(ToHex(back, 16), v.plain);
  }
}

TEST(Rijndael, KeyExpansionEndsOnTheFips197LastRoundKey) {
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  std::uint32_t rk[RIJNDAEL_MAX_ROUND_KEYS];
  ASSERT_EQ(rijndael_key_setup_enc(rk, key.data(), 128), 10);
  // Ten rounds need eleven round keys of four words, 44 words in all, so words 40 to 43 are the
  // last round key. Each expanded word depends on earlier ones, so a mistake anywhere in the
  // expansion would very likely show here.
  EXPECT_EQ(rk[40], 0xd014f9a8u);
  EXPECT_EQ(rk[41], 0xc9ee2589u);
  EXPECT_EQ(rk[42], 0xe13f0cc8u);
  EXPECT_EQ(rk[43], 0xb6630ca6u);
}

TEST(Rijndael, Fips197VectorsThroughTheInstanceInterface) {
  for (const auto& v : kFips197) {
    SCOPED_TRACE(v.key);
    // The key instance carries its direction, so each vector needs one pair for enciphering and
    // another for deciphering.
    MadeKey enc = Make(RIJNDAEL_DIR_ENCRYPT, v.key, RIJNDAEL_MODE_ECB);
    MadeKey dec = Make(RIJNDAEL_DIR_DECRYPT, v.key, RIJNDAEL_MODE_ECB);
    EXPECT_STREQ(enc.key.key_material, v.key);
    const Bytes plain = FromHex(v.plain);
    std::uint8_t out[16];
    // Lengths and results of the block calls are counted in bits: one 16-byte block is 128.
    EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), 128, out), 128);
    EXPECT_EQ(ToHex(out, 16), v.cipher);
    std::uint8_t back[16];
    EXPECT_EQ(rijndael_block_decrypt(&dec.cipher, &dec.key, out, 128, back), 128);
    EXPECT_EQ(ToHex(back, 16), v.plain);
  }
}

TEST(Rijndael, UpperCaseKeyMaterialGivesTheSameKey) {
  MadeKey lower = Make(RIJNDAEL_DIR_ENCRYPT, "2b7e151628aed2a6abf7158809cf4f3c", RIJNDAEL_MODE_ECB);
  MadeKey upper = Make(RIJNDAEL_DIR_ENCRYPT, "2B7E151628AED2A6ABF7158809CF4F3C", RIJNDAEL_MODE_ECB);
  // The schedules are compared rather than the stored texts. The comparison covers the full array,
  // including words beyond those a 128-bit key uses.
  EXPECT_EQ(0, std::memcmp(lower.key.round_keys, upper.key.round_keys, sizeof lower.key.round_keys));
}

// The default branch serves 1-bit CFB, so a new mode needs a case of its own or it would be
// compared with CFB1. In the same way, a bit count other than 128 or 192 selects the 256-bit
// cipher.
const EVP_CIPHER* OpenSslCipher(int mode, int key_bits) {
  switch (mode) {
    case RIJNDAEL_MODE_ECB:
      return key_bits == 128 ? EVP_aes_128_ecb() : key_bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case RIJNDAEL_MODE_CBC:
      return key_bits == 128 ? EVP_aes_128_cbc() : key_bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    default:
      return key_bits == 128 ? EVP_aes_128_cfb1() : key_bits == 192 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
  }
}

// The key size is taken from the length of key, and ECB gets no vector. Padding is off, so in ECB
// and CBC the input must be whole blocks or the final call fails.
Bytes OpenSsl(bool encrypt, int mode, const Bytes& key, const Bytes& iv, const Bytes& in) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), OpenSslCipher(mode, int(key.size() * 8)), nullptr, key.data(),
                              mode == RIJNDAEL_MODE_ECB ? nullptr : iv.data(), encrypt ? 1 : 0),
            1);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // The extra block leaves room for what the final call may write; the resize then cuts the result
  // to the bytes really produced, so a wrong length shows up in the comparison.
  Bytes out(in.size() + 16);
  int n = 0;
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size())), 1);
  int tail = 0;
  EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail), 1);
  out.resize(std::size_t(n + tail));
  return out;
}

TEST(Rijndael, AgreesWithOpenSslInEveryModeAndKeySize) {
  fencrypto_test::RandomBytes random(19990607);
  for (int mode : {RIJNDAEL_MODE_ECB, RIJNDAEL_MODE_CBC, RIJNDAEL_MODE_CFB1}) {
    for (int key_bits : {128, 192, 256}) {
      for (int round = 0; round < 20; ++round) {
        const Bytes key = random.Next(std::size_t(key_bits / 8));
        // A vector is drawn in ECB too, although the cipher ignores it there. This keeps the
        // sequence of random draws the same in each mode; adding or removing a draw changes all
        // the later test data.
        const Bytes iv = random.Next(16);
        const Bytes plain = random.Next(16 * std::size_t(random.Between(1, 6)));
        SCOPED_TRACE("mode " + std::to_string(mode) + " key " + ToHex(key) + " iv " + ToHex(iv));
        const std::string iv_text = ToHex(iv);
        // Both instances are made anew in each round, because deciphering in CBC moves the vector
        // on and a reused instance would start from the wrong one.
        MadeKey enc = Make(RIJNDAEL_DIR_ENCRYPT, ToHex(key), mode, iv_text.c_str());
        // 1-bit CFB deciphers with the encryption schedule, whichever direction the key was made for.
        MadeKey dec =
            Make(mode == RIJNDAEL_MODE_CFB1 && round % 2 ? RIJNDAEL_DIR_ENCRYPT : RIJNDAEL_DIR_DECRYPT,
                 ToHex(key), mode, iv_text.c_str());
        const int bits = int(plain.size() * 8);

        Bytes cipher(plain.size());
        ASSERT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), bits, cipher.data()), bits);
        // The ciphertext is checked against OpenSSL before it is deciphered. A round trip alone
        // would also pass if both directions shared the same mistake.
        ASSERT_EQ(ToHex(cipher), ToHex(OpenSsl(true, mode, key, iv, plain)));
        Bytes back(plain.size());
        ASSERT_EQ(rijndael_block_decrypt(&dec.cipher, &dec.key, cipher.data(), bits, back.data()), bits);
        ASSERT_EQ(ToHex(back), ToHex(plain));
      }
    }
  }
}

TEST(Rijndael, CbcEncryptionKeepsTheVectorAndDecryptionChainsIt) {
  const std::string key = "000102030405060708090a0b0c0d0e0f";
  const char* iv = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
  fencrypto_test::RandomBytes random(7);
  const Bytes plain = random.Next(64);

  MadeKey enc = Make(RIJNDAEL_DIR_ENCRYPT, key, RIJNDAEL_MODE_CBC, iv);
  Bytes cipher(64);
  ASSERT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), 512, cipher.data()), 512);
  // Enciphering 512 bits, four blocks, leaves the stored vector at its starting value. A second
  // encryption call would therefore start from that vector again and not continue the chain,
  // unlike decryption below.
  EXPECT_EQ(ToHex(enc.cipher.iv, 16), iv);

  // Deciphering in two calls equals one call: the vector carries the last ciphertext block over.
  MadeKey dec = Make(RIJNDAEL_DIR_DECRYPT, key, RIJNDAEL_MODE_CBC, iv);
  Bytes back(64);
  // 256 bits are two blocks, so the second call starts 32 bytes further on in both buffers.
  ASSERT_EQ(rijndael_block_decrypt(&dec.cipher, &dec.key, cipher.data(), 256, back.data()), 256);
  ASSERT_EQ(rijndael_block_decrypt(&dec.cipher, &dec.key, cipher.data() + 32, 256, back.data() + 32), 256);
  EXPECT_EQ(ToHex(back), ToHex(plain));
  // The last ciphertext block covers bytes 48 to 63, and it is the vector that a further call
  // would need.
  EXPECT_EQ(ToHex(dec.cipher.iv, 16), ToHex(cipher.data() + 48, 16));
}

// Input and output may be the same buffer. CBC deciphering is the delicate case: each ciphertext
// block is needed for the block after it, so it must be saved before the plaintext overwrites it.
TEST(Rijndael, InPlaceBlocksInEveryMode) {
  const std::string key = "2b7e151628aed2a6abf7158809cf4f3c";
  const char* iv = "000102030405060708090a0b0c0d0e0f";
  fencrypto_test::RandomBytes random(11);
  const Bytes plain = random.Next(48);
  for (int mode : {RIJNDAEL_MODE_ECB, RIJNDAEL_MODE_CBC, RIJNDAEL_MODE_CFB1}) {
    SCOPED_TRACE(mode);
    MadeKey enc = Make(RIJNDAEL_DIR_ENCRYPT, key, mode, iv);
    MadeKey dec = Make(RIJNDAEL_DIR_DECRYPT, key, mode, iv);
    Bytes apart(48);
    ASSERT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), 384, apart.data()), 384);
    Bytes data = plain;
    // The same instance enciphers the same data a second time, so equal results also depend on the
    // first call leaving its vector unchanged, in CBC and CFB1 alike.
    ASSERT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, data.data(), 384, data.data()), 384);
    EXPECT_EQ(ToHex(data), ToHex(apart));
    ASSERT_EQ(rijndael_block_decrypt(&dec.cipher, &dec.key, data.data(), 384, data.data()), 384);
    EXPECT_EQ(ToHex(data), ToHex(plain));
  }
}

// Success is 1 and each kind of refusal has its own code. An unsupported bit count is reported as
// bad key material, not under a separate code. Only bits / 4 digits are examined: at 128 bits a
// 'g' in place 32 is refused, while one in place 33 is not looked at.
TEST(Rijndael, MakeKeyResults) {
  rijndael_key_instance key;
  const char* material = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  struct Case {
    const char* what;
    rijndael_key_instance* instance;
    int direction;
    int bits;
    const char* material;
    int result;
  } cases[] = {
      {"128 bits", &key, 0, 128, material, 1},
      {"192 bits", &key, 1, 192, material, 1},
      {"256 bits", &key, 0, 256, material, 1},
      {"no instance", nullptr, 0, 128, material, RIJNDAEL_BAD_KEY_INSTANCE},
      {"direction 2", &key, 2, 128, material, RIJNDAEL_BAD_KEY_DIR},
      {"direction -1", &key, -1, 128, material, RIJNDAEL_BAD_KEY_DIR},
      {"64 bits", &key, 0, 64, material, RIJNDAEL_BAD_KEY_MAT},
      {"160 bits", &key, 0, 160, material, RIJNDAEL_BAD_KEY_MAT},
      {"g among the first 32", &key, 0, 128, "000102030405060708090a0b0c0d0e0g", RIJNDAEL_BAD_KEY_MAT},
      {"g after the first 32", &key, 0, 128, "000102030405060708090a0b0c0d0e0fg", 1},
      {"material too short", &key, 0, 128, "0001020304", RIJNDAEL_BAD_KEY_MAT},
      {"no material", &key, 0, 128, nullptr, RIJNDAEL_BAD_KEY_MAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rijndael_make_key(c.instance, c.direction, c.bits, c.material), c.result);
  }
  // The key is made again because the last cases in the table were refused on this same instance.
  // The stored material must end after the 32 digits used, without the trailing 'g'.
  ASSERT_EQ(rijndael_make_key(&key, 0, 128, "000102030405060708090a0b0c0d0e0fg"), 1);
  EXPECT_STREQ(key.key_material, "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(key.rounds, 10);
}

// A null instance is reported as a bad mode even when the mode itself is valid. The instance code
// is kept for vector text that has a character outside hexadecimal or is too short.
TEST(Rijndael, CipherInitResults) {
  rijndael_cipher_instance cipher;
  EXPECT_EQ(rijndael_cipher_init(&cipher, 4, nullptr), RIJNDAEL_BAD_CIPHER_MODE);
  EXPECT_EQ(rijndael_cipher_init(&cipher, 0, nullptr), RIJNDAEL_BAD_CIPHER_MODE);
  EXPECT_EQ(rijndael_cipher_init(nullptr, RIJNDAEL_MODE_ECB, nullptr), RIJNDAEL_BAD_CIPHER_MODE);
  EXPECT_EQ(rijndael_cipher_init(&cipher, RIJNDAEL_MODE_CBC, "000102030405060708090a0b0c0d0exf"),
            RIJNDAEL_BAD_CIPHER_INSTANCE);
  EXPECT_EQ(rijndael_cipher_init(&cipher, RIJNDAEL_MODE_CBC, "0001"), RIJNDAEL_BAD_CIPHER_INSTANCE);

  ASSERT_EQ(rijndael_cipher_init(&cipher, RIJNDAEL_MODE_CBC, "000102030405060708090A0B0C0D0E0F"), 1);
  EXPECT_EQ(cipher.mode, RIJNDAEL_MODE_CBC);
  EXPECT_EQ(ToHex(cipher.iv, 16), "000102030405060708090a0b0c0d0e0f");
  // The instance still holds the CBC vector from the call above, so this shows that a null vector
  // clears the old value to sixteen zero bytes.
  ASSERT_EQ(rijndael_cipher_init(&cipher, RIJNDAEL_MODE_ECB, nullptr), 1);
  EXPECT_EQ(ToHex(cipher.iv, 16), std::string(32, '0'));
}

TEST(Rijndael, BlockCallsCountWholeBlocksOnly) {
  MadeKey enc = Make(RIJNDAEL_DIR_ENCRYPT, "2b7e151628aed2a6abf7158809cf4f3c", RIJNDAEL_MODE_ECB);
  MadeKey dec = Make(RIJNDAEL_DIR_DECRYPT, "2b7e151628aed2a6abf7158809cf4f3c", RIJNDAEL_MODE_ECB);
  const Bytes plain = FromHex("3243f6a8885a308d313198a2e03707343243f6a8885a308d313198a2e0370734");
  Bytes out(32, 0xee);

  // 200 bits hold one whole block and 72 bits over; the result counts the 128 bits that were
  // processed.
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), 200, out.data()), 128);
  EXPECT_EQ(ToHex(out.data(), 16), "3925841d02dc09fbdc118597196a0b32");
  EXPECT_EQ(out[16], 0xee);  // the partial second block is not touched

  Bytes untouched(32, 0xee);
  // Less than a block, a zero or negative length and a null input all count as nothing to do: the
  // result is 0, not an error code, and the output keeps its filler.
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), 127, untouched.data()), 0);
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), 0, untouched.data()), 0);
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, plain.data(), -128, untouched.data()), 0);
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &enc.key, nullptr, 128, untouched.data()), 0);
  EXPECT_EQ(ToHex(untouched), std::string(64, 'e'));

  // A key made for the other direction gives the same state error as a missing cipher or key
  // instance. In ECB this holds for deciphering too, whereas CFB1 accepts either direction there.
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, &dec.key, plain.data(), 128, out.data()),
            RIJNDAEL_BAD_CIPHER_STATE);
  EXPECT_EQ(rijndael_block_encrypt(nullptr, &enc.key, plain.data(), 128, out.data()),
            RIJNDAEL_BAD_CIPHER_STATE);
  EXPECT_EQ(rijndael_block_encrypt(&enc.cipher, nullptr, plain.data(), 128, out.data()),
            RIJNDAEL_BAD_CIPHER_STATE);
  EXPECT_EQ(rijndael_block_decrypt(&dec.cipher, &enc.key, plain.data(), 128, out.data()),
            RIJNDAEL_BAD_CIPHER_STATE);
  EXPECT_EQ(rijndael_block_decrypt(&dec.cipher, nullptr, plain.data(), 128, out.data()),
            RIJNDAEL_BAD_CIPHER_STATE);

  // The mode is spoiled in a copy, with a valid key and input, so that the mode is the one thing
  // left to refuse.
  rijndael_cipher_instance broken = enc.cipher;
  broken.mode = 9;
  EXPECT_EQ(rijndael_block_encrypt(&broken, &enc.key, plain.data(), 128, out.data()),
            RIJNDAEL_BAD_CIPHER_MODE);
}

TEST(Rijndael, KeySetupRefusesOtherBitCounts) {
  std::uint32_t rk[RIJNDAEL_MAX_ROUND_KEYS];
  // The filler makes a write visible: a refused size returns 0 rounds, and the first schedule word
  // must still hold the pattern after both calls.
  std::fill(std::begin(rk), std::end(rk), 0xabababab);
  const Bytes key(32, 1);
  EXPECT_EQ(rijndael_key_setup_enc(rk, key.data(), 160), 0);
  EXPECT_EQ(rijndael_key_setup_dec(rk, key.data(), 64), 0);
  EXPECT_EQ(rk[0], 0xababababu);
}

}  // namespace
