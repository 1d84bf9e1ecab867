// Compile-time construction of the Rijndael round tables from GF(2^8) arithmetic.
#include "fen/lib/rijndael_tables.h"

namespace {

// Builds at compile time the tables that reduce an AES round to lookups and XORs. build_tables
// goes from field multiplication to logarithms, from those to inverses, then to the S-box and its
// inverse, and last to the round words. The order matters: the S-box loop reads exp and log, and
// the table loop needs inverse_sbox complete, since that array is filled out of sequence.
constexpr std::uint8_t xtime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t gmul(std::uint8_t a, std::uint8_t b) {
  // Shift-and-add with XOR as the addition: for b = 3 the product is a ^ xtime(a).
  std::uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

constexpr std::uint8_t rotl8(std::uint8_t v, int n) {
  return static_cast<std::uint8_t>((v << n) | (v >> (8 - n)));
}

// n must be 1 to 31, as a shift by 32 is undefined; build_tables therefore handles row 0 without
// calling this.
constexpr std::uint32_t rotr32(std::uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

constexpr std::uint32_t word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return std::uint32_t(b0) << 24 | std::uint32_t(b1) << 16 | std::uint32_t(b2) << 8 | b3;
}

constexpr rijndael_table_set build_tables() {
  // Multiplicative inverses through powers of the generator 3.
  std::uint8_t exp[256] = {};
  std::uint8_t log[256] = {};
  std::uint8_t x = 1;
  // The powers of 3 run through all 255 non-zero bytes before repeating. log[0] is never set by
  // this loop, because zero has no logarithm.
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = static_cast<std::uint8_t>(i);
    x = gmul(x, 3);
  }

  std::uint8_t sbox[256] = {};
  std::uint8_t inverse_sbox[256] = {};
  for (int v = 0; v < 256; ++v) {
    // The remainder matters for v = 1: its log is 0, and 255 would index the entry the loop above
    // left unfilled, while exp[0] gives the right inverse, 1.
    std::uint8_t inv = v == 0 ? 0 : exp[(255 - log[v]) % 255];
    std::uint8_t s =
        static_cast<std::uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    sbox[v] = s;
    inverse_sbox[s] = static_cast<std::uint8_t>(v);
  }

  rijndael_table_set t = {};
  for (int v = 0; v < 256; ++v) {
    std::uint8_t s = sbox[v];
    // For v = 0, s is 0x63, so e is 0xc66363a5 and the entry for row 1 is 0xa5c66363.
    std::uint32_t e = word(gmul(s, 2), s, s, gmul(s, 3));
    std::uint8_t si = inverse_sbox[v];
    std::uint32_t d = word(gmul(si, 14), gmul(si, 9), gmul(si, 13), gmul(si, 11));
    for (int r = 0; r < 4; ++r) {
      t.te[r][v] = r == 0 ? e : rotr32(e, 8 * r);
      t.td[r][v] = r == 0 ? d : rotr32(d, 8 * r);
    }
    t.te4[v] = word(s, s, s, s);
    t.td4[v] = word(si, si, si, si);
  }
  std::uint8_t rc = 1;
  for (auto& r : t.rcon) {
    r = std::uint32_t(rc) << 24;
    // Doubling in the field, not plain shifting: after 0x80 come 0x1b and 0x36.
    rc = xtime(rc);
  }
  return t;
}

}  // namespace

// The extern declaration in the header gives this constant external linkage; without that include,
// constexpr would make it local to this source.
constexpr rijndael_table_set rijndael_tables = build_tables();

static_assert(rijndael_tables.te4[0x00] == 0x63636363u && rijndael_tables.te4[0x53] == 0xededededu);
static_assert(rijndael_tables.td4[0x63] == 0u && rijndael_tables.rcon[9] == 0x36000000u);
