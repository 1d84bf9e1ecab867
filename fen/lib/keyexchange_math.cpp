// Big-number and key arithmetic of the key exchange.
#include "fen/lib/keyexchange_math.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fen/lib/sha0.h"

namespace {

// Wipes the number before freeing it, since private exponents and shared secrets pass through this
// type.
struct BnFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Gives 0 for a character that is no digit, so keyex_key_from_hex never fails on odd text; 'b'
// gives 11.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// BN_hex2bn reads a sign and stops at the first non-digit; peers send digits only, so anything else
// is refused before it reaches the parser.
bool is_hex_text(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!is_hex_digit(*text)) return false;
  }
  return true;
}

// Parses a text that is_hex_text accepted; null only when the library runs out of memory.
Bn parse(const char* text) {
  // Must start null: that makes BN_hex2bn allocate the number, which the returned Bn then owns.
  BIGNUM* n = nullptr;
  if (BN_hex2bn(&n, text) == 0) return nullptr;
  return Bn(n);
}

// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop continues
// until the whole buffer is filled.
bool fill_random(unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t got = getrandom(bytes, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

// Hashes 32 random bytes into five 32-bit words, printed as 8 digits each, 40 in all. The text is
// emptied first, so a failing random source leaves no stale exponent behind. snprintf cuts to the
// field: size 17 keeps 16 digits.
int keyex_private_exponent_hex(char* text, int size) {
  if (text == nullptr || size < 1) return -1;
  text[0] = '\0';
  unsigned char seed[32];
  if (!fill_random(seed, sizeof seed)) return -1;
  sha0_context hash;
  sha0_init(&hash);
  sha0_update(&hash, seed, sizeof seed);
  sha0_final(&hash);
  std::snprintf(text, static_cast<std::size_t>(size), "%08x%08x%08x%08x%08x", unsigned(hash.digest[0]),
                unsigned(hash.digest[1]), unsigned(hash.digest[2]), unsigned(hash.digest[3]),
                unsigned(hash.digest[4]));
  OPENSSL_cleanse(seed, sizeof seed);
  OPENSSL_cleanse(&hash, sizeof hash);
  return 0;
}

// The result is emptied first and filled only on success. For base 2, exponent 5 and modulus 17
// (23 in decimal), 32 mod 23 is 9, written "09" because BN_bn2hex emits whole bytes.
int keyex_modexp_hex(const char* base, const char* modulus, const char* exponent, char* result,
                     int result_size) {
  if (result == nullptr || result_size < 1) return -46;
  result[0] = '\0';
  if (!is_hex_text(base) || !is_hex_text(modulus) || !is_hex_text(exponent)) return -19;

  BnCtx context(BN_CTX_new());
  Bn b = parse(base);
  Bn m = parse(modulus);
  Bn e = parse(exponent);
  Bn r(BN_new());
  if (!context || !b || !m || !e || !r) return -7;
  if (BN_is_zero(m.get())) return -19;
  if (BN_mod_exp(r.get(), b.get(), e.get(), m.get(), context.get()) != 1) return -7;

  char* hex = BN_bn2hex(r.get());
  if (hex == nullptr) return -7;
  const std::size_t length = std::strlen(hex);
  int rc = -46;
  // Strictly less, to leave room for the terminating NUL: 512 digits need a field of 513.
  if (length < static_cast<std::size_t>(result_size)) {
    std::memcpy(result, hex, length + 1);
    rc = 0;
  }
  // The text may be the shared secret, so it is wiped before it is freed.
  OPENSSL_clear_free(hex, length);
  return rc;
}

int keyex_check_modulus_hex(const char* modulus) {
  if (!is_hex_text(modulus)) return -19;
  Bn m = parse(modulus);
  if (!m) return -7;
  // More than two bits means at least 4, so keyex_check_value_hex has some value to admit: 3 is
  // refused, while 5 leaves 2 and 3.
  return BN_num_bits(m.get()) > 2 ? 0 : -19;
}

int keyex_check_value_hex(const char* value, const char* modulus) {
  const int modulus_check = keyex_check_modulus_hex(modulus);
  if (modulus_check != 0) return modulus_check;
  if (!is_hex_text(value)) return -19;
  Bn v = parse(value);
  Bn p_minus_1 = parse(modulus);
  if (!v || !p_minus_1 || BN_sub_word(p_minus_1.get(), 1) != 1) return -7;
  // Admissible: 1 < v < p - 1.
  if (BN_cmp(v.get(), BN_value_one()) <= 0 || BN_cmp(v.get(), p_minus_1.get()) >= 0) return -19;
  return 0;
}

// Cuts a long text instead of failing and returns the count copied, so a caller detects a cut by
// comparing it with length, as keyex_client_step does.
int keyex_copy_text(char* field, int field_size, const void* bytes, int length) {
  if (field == nullptr || bytes == nullptr || field_size < 1 || length < 0) return -6;
  const int copied = std::min(length, field_size - 1);
  std::memcpy(field, bytes, static_cast<std::size_t>(copied));
  field[copied] = '\0';
  return copied;
}

// Zeroes the whole key, then fills it from the front, two digits a byte. "1a2b3" with key length 4
// gives 1a 2b 30 00 and returns 3, the bytes set.
int keyex_key_from_hex(unsigned char* key, int key_size, int key_length, const char* secret_hex) {
  if (key == nullptr || key_size < 1) return 0;
  std::memset(key, 0, static_cast<std::size_t>(key_size));
  if (secret_hex == nullptr) return 0;
  const std::size_t n = std::strlen(secret_hex);
  const char* digits = secret_hex;
  if (n >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  if (n < 2) return 0;
  // A negative length sets nothing, and one above key_size cannot write past the key.
  const int wanted = std::clamp(key_length, 0, key_size);
  int set = 0;
  while (set < wanted && digits[0] != '\0') {
    if (digits[1] == '\0') {
      // An odd last digit becomes the high half of its byte.
      key[set++] = static_cast<unsigned char>(hex_digit_value(digits[0]) << 4);
      break;
    }
    key[set++] = static_cast<unsigned char>(hex_digit_value(digits[0]) << 4 | hex_digit_value(digits[1]));
    digits += 2;
  }
  return set;
}
