// Key-exchange arithmetic: private exponents, modular powers on texts, the checks of what a peer
// sends (with hostile texts), and the key bytes of the shared secret.
#include "fen/lib/keyexchange_math.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_bytes.h"

namespace {

using fencrypto_test::Bytes;
using fencrypto_test::ToHex;

// A 1024-bit safe prime with generator 2, made for these tests, written as the group is sent.
const std::string kModulus =
    "94391ca6479742aefa8b64bb896e23085b173a890d2e7ea3a337422232d21a18142b23679fcebf5261c6ab5ea944831c"
    "786cec440c1dcdfe0733a5132c4c16740e8acd5da392c7fbbfdd6af69acf7da06a6100b721493f569963223e39ad4c"
    "b0945d5b7bbb731a7362d47bed8311cd419cca2bf5a98693432003c0cfda6b550f";
const std::string kGenerator = "2";

std::string Upper(std::string s) {
  // The cast matters because std::toupper is undefined for negative values other than EOF, which a
  // signed char can hold.
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// p + delta as OpenSSL prints it (upper-case), computed apart from the code under test.
std::string ModulusPlus(long delta) {
  // BN_hex2bn allocates the number itself when it is handed a null pointer, so this function owns
  // n and frees it below.
  BIGNUM* n = nullptr;
  BN_hex2bn(&n, kModulus.c_str());
  if (delta >= 0)
    BN_add_word(n, static_cast<BN_ULONG>(delta));
  else
    BN_sub_word(n, static_cast<BN_ULONG>(-delta));
  // The text is allocated by OpenSSL and must go back through OPENSSL_free, after its contents
  // have been copied into the string. The word calls above take unsigned amounts, which is why a
  // delta of -2 is negated and then subtracted.
  char* hex = BN_bn2hex(n);
  std::string s = hex;
  OPENSSL_free(hex);
  BN_free(n);
  return s;
}

// The buffer is turned into a string whatever the return code, so this relies on keyex_modexp_hex
// leaving terminated text after a refusal too. The tests of refused input count on that text being
// empty. Callers that need the code pass rc; the others see only the text.
std::string ModExp(const std::string& base, const std::string& modulus, const std::string& exponent,
                   int* rc = nullptr) {
  char result[FEN_KEYEX_RESULT_SIZE];
  const int r = keyex_modexp_hex(base.c_str(), modulus.c_str(), exponent.c_str(), result, sizeof result);
  if (rc) *rc = r;
  return result;
}

// An empty string passes, so a caller must check the length separately.
bool IsLowerHex(const std::string& s) {
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

TEST(KeyexPrivateExponent, IsFortyLowerCaseDigitsAndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    char text[FEN_KEYEX_PRIVATE_SIZE];
    ASSERT_EQ(keyex_private_exponent_hex(text, 64), 0);
    const std::string s = text;
    EXPECT_EQ(s.size(), std::size_t(FEN_KEYEX_PRIVATE_DIGITS));
    EXPECT_TRUE(IsLowerHex(s)) << s;
    seen.insert(s);
  }
  // A set drops duplicates, so a single repeated exponent among the 50 would leave it smaller.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(KeyexPrivateExponent, IsCutToASmallText) {
  // The size counts the terminator: 20 leaves room for 19 digits and 1 leaves room for none. A cut
  // is still reported as success, unlike in keyex_modexp_hex. With heap buffers of exactly these
  // sizes, a memory checker can notice a write past the end.
  auto text = std::make_unique<char[]>(20);
  ASSERT_EQ(keyex_private_exponent_hex(text.get(), 20), 0);
  EXPECT_EQ(std::string(text.get()).size(), 19u);
  auto one = std::make_unique<char[]>(1);
  ASSERT_EQ(keyex_private_exponent_hex(one.get(), 1), 0);
  EXPECT_STREQ(one.get(), "");
  EXPECT_EQ(keyex_private_exponent_hex(nullptr, 64), -1);
}

TEST(KeyexModexp, ComputesOnHexTextsAndPrintsUpperCase) {
  // Starting from 1 makes the later 0 prove that the call really reported success.
  int rc = 1;
  EXPECT_EQ(ModExp("2", "3E8", "A", &rc), "18");  // 2^10 mod 1000 = 24
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ModExp("abc", "fffffffb", "1", &rc), "0ABC");  // whole bytes, lower-case input accepted
  EXPECT_EQ(rc, 0);
  // Any value other than zero is printed in whole bytes, so 5^0 = 1 comes out as "01". Zero is the
  // exception: 7^3 mod 7 gives the single digit "0".
  EXPECT_EQ(ModExp("5", "7", "0", &rc), "01");
  EXPECT_EQ(ModExp("7", "7", "3", &rc), "0");
  EXPECT_EQ(rc, 0);
}

// BN_hex2bn stops at the first character that isn't a hex digit and accepts a leading minus. It
// would read "3E8G" as 3E8 and "3E 8" as 3E, so such texts have to be refused before their value
// is used.
TEST(KeyexModexp, RefusesTextsTheParserWouldMisread) {
  struct Case {
    const char* what;
    std::string base, modulus, exponent;
  } cases[] = {
      {"empty base", "", "3E8", "A"},        {"empty modulus", "2", "", "A"},
      {"empty exponent", "2", "3E8", ""},    {"signed base", "-2", "3E8", "A"},
      {"non-hex modulus", "2", "3E8G", "A"}, {"space inside", "2", "3E 8", "A"},
      {"zero modulus", "2", "0", "A"},       {"zero modulus, long", "2", "0000", "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The start value is 0 here, so a -19 can only come from the call.
    int rc = 0;
    EXPECT_EQ(ModExp(c.base, c.modulus, c.exponent, &rc), "");
    EXPECT_EQ(rc, -19);
  }
}

TEST(KeyexModexp, ResultThatDoesNotFitIsAnErrorNotACut) {
  // The four digits of "0ABC" and the terminator need 5 bytes. One byte less must give an error
  // and an empty text, because a shortened number would be a different value that looks valid.
  auto small = std::make_unique<char[]>(4);
  EXPECT_EQ(keyex_modexp_hex("abc", "fffffffb", "1", small.get(), 4), -46);  // "0ABC" needs 5
  EXPECT_STREQ(small.get(), "");
  auto exact = std::make_unique<char[]>(5);
  EXPECT_EQ(keyex_modexp_hex("abc", "fffffffb", "1", exact.get(), 5), 0);
  EXPECT_STREQ(exact.get(), "0ABC");
  EXPECT_EQ(keyex_modexp_hex("2", "3E8", "A", nullptr, 16), -46);
}

TEST(KeyexChecks, ModulusTable) {
  // The smallest modulus accepted is 4. Public values must lie between 2 and p - 2, and with p = 3
  // that range would be empty.
  struct Case {
    std::string modulus;
    int result;
  } cases[] = {
      {kModulus, 0}, {Upper(kModulus), 0}, {"4", 0},     {"", -19},   {"0", -19},
      {"1", -19},    {"3", -19},           {"-17", -19}, {"zz", -19}, {"17 ", -19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modulus);
    EXPECT_EQ(keyex_check_modulus_hex(c.modulus.c_str()), c.result);
  }
  EXPECT_EQ(keyex_check_modulus_hex(nullptr), -19);
}

TEST(KeyexChecks, PublicValueTableWithHostileTexts) {
  // The accepted range is 2 to p - 2. Powers of 1 stay 1 and powers of p - 1 are only 1 or p - 1,
  // so either would fix the shared secret almost regardless of the private exponent. The
  // comparison is by value, not by text: "0001" is refused just like "1".
  struct Case {
    const char* what;
    std::string value;
    int result;
  } cases[] = {
      {"two", "2", 0},
      {"p - 2", ModulusPlus(-2), 0},
      {"generator-made value", ModExp(kGenerator, kModulus, "1234567890abcdef"), 0},
      {"lower-case digits", "abcdef0123", 0},
      {"empty", "", -19},
      {"zero", "0", -19},
      {"zeros", "0000", -19},
      {"one", "1", -19},
      {"one with leading zeros", "0001", -19},
      {"p - 1", ModulusPlus(-1), -19},
      {"p", ModulusPlus(0), -19},
      {"p + 1", ModulusPlus(1), -19},
      {"far above p", std::string(511, 'F'), -19},
      {"negative", "-2", -19},
      {"non-hex", "12G4", -19},
      {"non-hex after digits", "1234xyz", -19},
      {"leading space", " 12", -19},
      {"0x prefix", "0x12", -19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(keyex_check_value_hex(c.value.c_str(), kModulus.c_str()), c.result);
  }
  EXPECT_EQ(keyex_check_value_hex(nullptr, kModulus.c_str()), -19);
  // The modulus argument is checked as well, so a good value doesn't pass against a modulus that
  // is too small or isn't hex.
  EXPECT_EQ(keyex_check_value_hex("2", "1"), -19);
  EXPECT_EQ(keyex_check_value_hex("2", "nothex"), -19);
}

TEST(KeyexCopyText, CutsToTheFieldAndReportsIt) {
  // The source is given by pointer and length. The return value is the number of characters
  // stored, so a caller recognises a cut by comparing it with the length passed in: 511 against
  // 1022.
  const std::string overlong(1022, 'A');
  auto field = std::make_unique<char[]>(FEN_KEYEX_VALUE_SIZE);
  EXPECT_EQ(keyex_copy_text(field.get(), FEN_KEYEX_VALUE_SIZE, overlong.data(), int(overlong.size())), 511);
  EXPECT_EQ(std::string(field.get()), std::string(511, 'A'));

  // This is the longest text that fits whole. Its different letter shows that the field was
  // rewritten, not left over from the copy before.
  const std::string fits(511, 'b');
  EXPECT_EQ(keyex_copy_text(field.get(), FEN_KEYEX_VALUE_SIZE, fits.data(), 511), 511);
  EXPECT_EQ(std::string(field.get()), fits);
  // A length of zero is a valid empty text, not an error, and it wipes what the field held.
  EXPECT_EQ(keyex_copy_text(field.get(), FEN_KEYEX_VALUE_SIZE, fits.data(), 0), 0);
  EXPECT_STREQ(field.get(), "");

  EXPECT_EQ(keyex_copy_text(field.get(), FEN_KEYEX_VALUE_SIZE, fits.data(), -1), -6);
  EXPECT_EQ(keyex_copy_text(field.get(), 0, fits.data(), 4), -6);
  EXPECT_EQ(keyex_copy_text(nullptr, 16, fits.data(), 4), -6);
  EXPECT_EQ(keyex_copy_text(field.get(), 16, nullptr, 4), -6);
}

TEST(KeyexKeys, KeyIsTheFirstBytesOfTheSecretsValue) {
  std::vector<unsigned char> key(FEN_KEYEX_KEY_SIZE, 0xcc);
  // The secret has six bytes but only four are asked for, so 4E and 5F are left out. The two bytes
  // after the key read as zero, not as the 0xcc fill.
  EXPECT_EQ(keyex_key_from_hex(key.data(), FEN_KEYEX_KEY_SIZE, 4, "0A1B2C3D4E5F"), 4);
  EXPECT_EQ(ToHex(key.data(), 6), "0a1b2c3d0000");
}

// The return value counts the bytes taken from the secret, and the rest of the field is cleared.
// "A1B2C3" with a length of 16 sets 3 bytes. In "ABC" the unpaired last digit becomes the high
// half of a byte, giving ab c0. A leading 0x is skipped. A zero or negative key length sets
// nothing but still clears the field.
TEST(KeyexKeys, BytesAShortSecretLeavesAreZero) {
  struct Case {
    const char* secret;
    int key_length;
    int set;
    std::string first_bytes;  // 8 bytes of the key afterwards
  } cases[] = {
      {"A1B2C3", 16, 3, "a1b2c30000000000"},   {"0", 16, 0, "0000000000000000"},
      {"", 16, 0, "0000000000000000"},         {"ABC", 16, 2, "abc0000000000000"},
      {"0xA1B2", 16, 2, "a1b2000000000000"},   {"A1B2C3D4", 0, 0, "0000000000000000"},
      {"A1B2C3D4", -5, 0, "0000000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secret);
    std::vector<unsigned char> key(FEN_KEYEX_KEY_SIZE, 0xcc);  // a previous connection's bytes
    EXPECT_EQ(keyex_key_from_hex(key.data(), FEN_KEYEX_KEY_SIZE, c.key_length, c.secret), c.set);
    EXPECT_EQ(ToHex(key.data(), 8), c.first_bytes);
    // The last byte shows that the clearing reaches the end of the field, beyond the eight bytes
    // compared above.
    EXPECT_EQ(key.back(), 0);
  }
}

TEST(KeyexKeys, KeyLengthAboveTheKeyFieldStopsAtTheField) {
  // 300 digits make 150 bytes of 0x77, so the secret doesn't run out before the field does. The
  // requested 1000 must be limited by the field size.
  const std::string secret(300, '7');
  auto key = std::make_unique<unsigned char[]>(FEN_KEYEX_KEY_SIZE);
  EXPECT_EQ(keyex_key_from_hex(key.get(), FEN_KEYEX_KEY_SIZE, 1000, secret.c_str()), FEN_KEYEX_KEY_SIZE);
  EXPECT_EQ(key[FEN_KEYEX_KEY_SIZE - 1], 0x77);
}

TEST(KeyexRound, BothSidesReachTheSameKeyFromTheSecretsBigEndianValue) {
  for (int key_length : {4, 16, 32, 56}) {
    SCOPED_TRACE(key_length);
    char server_private[FEN_KEYEX_PRIVATE_SIZE];
    char client_private[FEN_KEYEX_PRIVATE_SIZE];
    ASSERT_EQ(keyex_private_exponent_hex(server_private, 64), 0);
    ASSERT_EQ(keyex_private_exponent_hex(client_private, 64), 0);

    ASSERT_EQ(keyex_check_modulus_hex(kModulus.c_str()), 0);
    // The generator goes through the same check as a public value; 2 is the lowest value that
    // passes.
    ASSERT_EQ(keyex_check_value_hex(kGenerator.c_str(), kModulus.c_str()), 0);
    int rc = 1;
    const std::string server_public = ModExp(kGenerator, kModulus, server_private, &rc);
    ASSERT_EQ(rc, 0);
    const std::string client_public = ModExp(kGenerator, kModulus, client_private, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(keyex_check_value_hex(server_public.c_str(), kModulus.c_str()), 0);
    ASSERT_EQ(keyex_check_value_hex(client_public.c_str(), kModulus.c_str()), 0);

    // Each side raises the other's public value to its own private exponent. Both results are
    // g^(ab) mod p, so the texts must match digit for digit.
    const std::string client_secret = ModExp(server_public, kModulus, client_private);
    const std::string server_secret = ModExp(client_public, kModulus, server_private);
    ASSERT_EQ(client_secret, server_secret);

    unsigned char client_key[FEN_KEYEX_KEY_SIZE];
    unsigned char server_key[FEN_KEYEX_KEY_SIZE];
    keyex_key_from_hex(client_key, FEN_KEYEX_KEY_SIZE, key_length, client_secret.c_str());
    keyex_key_from_hex(server_key, FEN_KEYEX_KEY_SIZE, key_length, server_secret.c_str());
    // The whole field is compared, including the cleared bytes after key_length.
    EXPECT_EQ(ToHex(client_key, FEN_KEYEX_KEY_SIZE), ToHex(server_key, FEN_KEYEX_KEY_SIZE));

    // The expected bytes come from OpenSSL's own conversion of the secret, apart from
    // keyex_key_from_hex. BN_bn2bin writes the highest byte first and no leading zero bytes, so
    // the key must start at the secret's most significant byte.
    BIGNUM* secret = nullptr;
    ASSERT_GT(BN_hex2bn(&secret, client_secret.c_str()), 0);
    Bytes big_endian(std::size_t(BN_num_bytes(secret)));
    BN_bn2bin(secret, big_endian.data());
    BN_free(secret);
    EXPECT_EQ(ToHex(client_key, std::size_t(key_length)),
              ToHex(big_endian.data(), std::min(big_endian.size(), std::size_t(key_length))));
  }
}

}  // namespace
