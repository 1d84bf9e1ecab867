// Diffie-Hellman: parameters, key pair, check of the peer's public value, shared secret. The
// arithmetic is OpenSSL's; sizes are kept to the big-number memory's limits.
#include "tarn/lib/dh.h"

#include <openssl/crypto.h>

#include "tarn/lib/os.h"
#include "tarn/lib/tarn_internal.h"

namespace {

// Runs a Diffie-Hellman exchange on OpenSSL numbers while charging their sizes to the big-number
// memory. Parameters are loaded first, which also prepares the Montgomery context; key generation
// and the shared secret refuse a record without it. Each operation takes the single static
// context, opens a frame for its temporaries, and closes and returns both on success and on
// failure. A peer's public value is range-checked before it is raised to the private exponent.
uint32_t WordsOf(const BIGNUM* n) { return (static_cast<uint32_t>(BN_num_bits(n)) + 31) / 32; }

// Window size of a modular exponentiation for an exponent of the given bits; the table of the
// window's odd powers and three working numbers are the temporaries it takes.
uint32_t ExponentiationTemporaries(const BIGNUM* exponent) {
  const int bits = BN_num_bits(exponent);
  const int window = bits > 671 ? 6 : bits > 239 ? 5 : bits > 79 ? 4 : bits > 23 ? 3 : 1;
  // A 2047-bit exponent gets window 6, hence 32 + 3 = 35 temporaries, which is more than two items
  // of 16.
  return (1u << (window - 1)) + 3;
}

// r = a^e mod p with the record's Montgomery context; the temporaries are products of two
// residues, twice the modulus in words.
int ModExp(tarn_bn_ctx* context, tarn_bn* r, const tarn_bn* a, const tarn_bn* e, tarn_dh* record) {
  // A 2048-bit modulus has 64 words, so each temporary must fit 128 words.
  const uint32_t product_words = 2 * WordsOf(record->p.value);
  tarn_bn_ctx_start(context);
  int ok = 1;
  const uint32_t temporaries = ExponentiationTemporaries(e->value);
  // These numbers are never passed to OpenSSL, which works in context->scratch; taking them only
  // enforces the limits, so a full pool fails the operation.
  for (uint32_t i = 0; i < temporaries && ok; ++i) {
    tarn_bn* t = tarn_bn_ctx_get(context);
    ok = t != nullptr && tarn_bn_reserve(t, product_words);
  }
  if (ok)
    ok = BN_mod_exp_mont(r->value, a->value, e->value, record->p.value, context->scratch, record->mont);
  tarn_bn_ctx_end(context);
  // The result lies outside the frame just closed, so it can still be fitted to its word element
  // here.
  return ok && tarn_bn_fit(r);
}

// A random number of exactly `bits` bits (its top bit set), its bytes from the kernel.
int RandomBits(BIGNUM* x, uint32_t bits) {
  uint8_t bytes[tarn_constants::kMaxNumberBytes];
  const uint32_t count = (bits + 7) / 8;
  if (bits == 0 || count > sizeof bytes) return 0;
  if (!tarn_random_bytes(bytes, count)) return 0;
  // For 2047 bits, count is 256 and top is 6: the first byte is masked with 0x7F and gets 0x40
  // set. The first byte is the most significant one for BN_bin2bn.
  const uint32_t top = (bits - 1) % 8;
  bytes[0] = static_cast<uint8_t>(bytes[0] & ((1u << (top + 1)) - 1));
  bytes[0] = static_cast<uint8_t>(bytes[0] | (1u << top));
  const bool ok = BN_bin2bn(bytes, static_cast<int>(count), x) != nullptr;
  // The bytes may be a private exponent, and OPENSSL_cleanse is not optimised away as a plain
  // memset could be.
  OPENSSL_cleanse(bytes, sizeof bytes);
  return ok;
}

bool ReadNumber(tarn_bn* number, const uint8_t* bytes, uint32_t length) {
  return BN_bin2bn(bytes, static_cast<int>(length), number->value) != nullptr && tarn_bn_fit(number);
}

// Writes big-endian without leading zero bytes, so a value can come out shorter than the modulus
// and out->length must be respected.
bool WriteNumber(const tarn_bn* number, tarn_bytes* out) {
  const int length = BN_num_bytes(number->value);
  if (length < 0 || static_cast<uint32_t>(length) > tarn_constants::kMaxNumberBytes) return false;
  out->length = static_cast<uint32_t>(BN_bn2bin(number->value, out->data));
  return true;
}

// Only overwrites the fields and frees nothing, so whatever the record held must be released
// first.
void EmptyRecord(tarn_dh* record) {
  record->p = tarn_bn{nullptr, TARN_NONE};
  record->g = tarn_bn{nullptr, TARN_NONE};
  record->mont = nullptr;
  for (tarn_bn& n : record->mont_numbers) n = tarn_bn{nullptr, TARN_NONE};
}

}  // namespace

// Reads two length bytes, each one less than the real length, then p and g. Bytes 255 and 0 mean
// 256 bytes of p at offset 2 and one byte of g at offset 258, and the result is 259, the bytes
// consumed. A block that is too short gives 0 and leaves the record alone; refused parameters give
// -1.
int32_t tarn_dh_load_params(tarn_dh* record, const uint8_t* block, uint32_t length) {
  if (length < 2) return 0;
  const uint32_t p_length = uint32_t{block[0]} + 1;
  const uint32_t g_length = uint32_t{block[1]} + 1;
  if (length < 2 + p_length + g_length) return 0;
  if (!tarn_dh_set_params(record, block + 2, p_length, block + 2 + p_length, g_length)) return -1;
  return static_cast<int32_t>(2 + p_length + g_length);
}

int tarn_dh_set_params(tarn_dh* record, const uint8_t* p, uint32_t p_length, const uint8_t* g,
                       uint32_t g_length) {
  // Frees the old contents first, so the record must be either empty or filled by an earlier call,
  // not uninitialised.
  tarn_dh_free(record);
  if (!tarn_bn_new(&record->p) || !tarn_bn_new(&record->g) || !ReadNumber(&record->p, p, p_length) ||
      !ReadNumber(&record->g, g, g_length)) {
    tarn_dh_free(record);
    return 0;
  }
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  if (context == nullptr) {
    tarn_dh_free(record);
    return 0;
  }
  const uint32_t words = WordsOf(record->p.value);
  bool ok = (record->mont = BN_MONT_CTX_new()) != nullptr;
  // Accounts for the numbers inside the Montgomery context, whose storage OpenSSL keeps itself.
  for (tarn_bn& n : record->mont_numbers) ok = ok && tarn_bn_reserve(&n, words);
  tarn_bn_ctx_start(context);
  for (int i = 0; i < 2 && ok; ++i) {
    tarn_bn* t = tarn_bn_ctx_get(context);
    ok = t != nullptr && tarn_bn_reserve(t, 2 * words);
  }
  ok = ok && BN_MONT_CTX_set(record->mont, record->p.value, context->scratch);
  tarn_bn_ctx_end(context);
  tarn_bn_ctx_free(context);
  if (!ok) tarn_dh_free(record);
  return ok;
}

int tarn_dh_generate_key(tarn_dh* record, tarn_bytes* public_value, tarn_bytes* private_value) {
  if (record->mont == nullptr) return 0;
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  if (context == nullptr) return 0;
  tarn_bn_ctx_start(context);
  tarn_bn* x = tarn_bn_ctx_get(context);
  tarn_bn* y = tarn_bn_ctx_get(context);
  bool ok = x != nullptr && y != nullptr;
  const int p_bits = BN_num_bits(record->p.value);
  // With one bit less than p, x stays below p; p_bits > 1 keeps the requested length above 0.
  ok = ok && p_bits > 1 && RandomBits(x->value, static_cast<uint32_t>(p_bits - 1)) && tarn_bn_fit(x);
  // Makes BN_mod_exp_mont take its constant-time path, so that timing does not depend on the
  // private exponent.
  if (ok) BN_set_flags(x->value, BN_FLG_CONSTTIME);
  ok = ok && ModExp(context, y, &record->g, x, record) && WriteNumber(x, private_value) &&
       WriteNumber(y, public_value);
  tarn_bn_ctx_end(context);
  tarn_bn_ctx_free(context);
  return ok;
}

// The return value says whether the check could be made, and flags holds its verdict: 1 for y up
// to 1, 2 for y from p - 1 upwards. With p = 23, the values 2 to 21 pass. Callers must test both.
int tarn_dh_check_public(tarn_dh* record, const tarn_bn* y, uint32_t* flags) {
  *flags = 0;
  if (BN_cmp(y->value, BN_value_one()) <= 0) {
    *flags = 1;
    return 1;
  }
  // Uses the static context directly because tarn_dh_compute_secret already holds it; a caller
  // must have taken it beforehand.
  tarn_bn_ctx* context = &tarn_bn_mem.context;
  tarn_bn_ctx_start(context);
  tarn_bn* p_minus_1 = tarn_bn_ctx_get(context);
  bool ok = p_minus_1 != nullptr && BN_copy(p_minus_1->value, record->p.value) != nullptr &&
            BN_sub_word(p_minus_1->value, 1) && tarn_bn_fit(p_minus_1);
  if (ok && BN_cmp(y->value, p_minus_1->value) >= 0) *flags = 2;
  tarn_bn_ctx_end(context);
  return ok;
}

int tarn_dh_compute_secret(tarn_dh* record, const tarn_bytes* peer_public, const tarn_bytes* own_private,
                           tarn_bytes* secret) {
  if (record->mont == nullptr) return 0;
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  if (context == nullptr) return 0;
  tarn_bn_ctx_start(context);
  tarn_bn* y = tarn_bn_ctx_get(context);
  tarn_bn* x = tarn_bn_ctx_get(context);
  tarn_bn* s = tarn_bn_ctx_get(context);
  bool ok = y != nullptr && x != nullptr && s != nullptr &&
            ReadNumber(y, peer_public->data, peer_public->length) &&
            ReadNumber(x, own_private->data, own_private->length);
  uint32_t flags = 0;
  // The values 1 and p - 1 would confine the secret to 1 or p - 1 whatever the private exponent,
  // so a flagged value ends the operation here.
  ok = ok && tarn_dh_check_public(record, y, &flags) && flags == 0;
  if (ok) BN_set_flags(x->value, BN_FLG_CONSTTIME);
  ok = ok && ModExp(context, s, y, x, record) && WriteNumber(s, secret);
  tarn_bn_ctx_end(context);
  tarn_bn_ctx_free(context);
  return ok;
}

// Montgomery exponentiation needs an odd modulus; the null test lets an empty record be asked too.
bool tarn_dh_modulus_acceptable(const tarn_dh* record, uint32_t min_bits) {
  return record->p.value != nullptr && BN_is_odd(record->p.value) &&
         static_cast<uint32_t>(BN_num_bits(record->p.value)) >= min_bits;
}

void tarn_dh_free(tarn_dh* record) {
  if (record->p.value != nullptr) tarn_bn_release(&record->p);
  if (record->g.value != nullptr) tarn_bn_release(&record->g);
  if (record->mont != nullptr) {
    // Elements are reserved for these numbers only after mont is made, so a null mont means there
    // are none to return.
    for (tarn_bn& n : record->mont_numbers) tarn_bn_clear(&n);
    BN_MONT_CTX_free(record->mont);
  }
  EmptyRecord(record);
}
