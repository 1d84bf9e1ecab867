// AES key schedules and single-block operations.
#include <cstring>

#include "tarn/lib/aes.h"
#include "tarn/lib/aes_tables.h"

namespace {

using tarn_aes_detail::kRoundConstants;
using tarn_aes_detail::kTables;

// Reads big-endian whatever the host's byte order or the pointer's alignment: bytes 01 02 03 04
// give 0x01020304.
inline uint32_t Load(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void Store(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Row 0 is the highest byte: row 1 of 0x01020304 is 0x02.
inline uint8_t Byte(uint32_t w, int row) { return static_cast<uint8_t>(w >> (24 - 8 * row)); }

inline uint32_t SubWord(uint32_t w) {
  return (uint32_t{kTables.sbox[Byte(w, 0)]} << 24) | (uint32_t{kTables.sbox[Byte(w, 1)]} << 16) |
         (uint32_t{kTables.sbox[Byte(w, 2)]} << 8) | kTables.sbox[Byte(w, 3)];
}

// 16, 24 and 32 bytes give 10, 12 and 14 rounds.
inline int Rounds(const tarn_aes_key* record) { return record->key_length / 4 + 6; }

// InvMixColumns of one word: dec[r] holds InvMixColumns of InvSubBytes, so undo the S-box first.
inline uint32_t InvMixColumn(uint32_t w) {
  return kTables.dec[0][kTables.sbox[Byte(w, 0)]] ^ kTables.dec[1][kTables.sbox[Byte(w, 1)]] ^
         kTables.dec[2][kTables.sbox[Byte(w, 2)]] ^ kTables.dec[3][kTables.sbox[Byte(w, 3)]];
}

}  // namespace

// The length must be 16, 24 or 32 and is not checked. The schedule takes 44, 52 or 60 words, and
// 60 fills round_keys completely.
void tarn_aes_set_encrypt_key(const uint8_t* key, uint32_t key_length, tarn_aes_key* record) {
  record->key_length = static_cast<uint8_t>(key_length);
  const int nk = static_cast<int>(key_length / 4);
  const int total = 4 * (Rounds(record) + 1);
  uint32_t* w = record->round_keys;
  for (int i = 0; i < nk; ++i) w[i] = Load(key + 4 * i);
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    // Every nk-th word is rotated, substituted and given a round constant; with a 16-byte key the
    // last such i is 40, which uses constant 40 / 4 - 1 = 9. Only 32-byte keys have nk > 6 and get
    // the extra substitution halfway.
    if (i % nk == 0)
      temp = SubWord((temp << 8) | (temp >> 24)) ^ kRoundConstants[i / nk - 1];
    else if (nk > 6 && i % nk == 4)
      temp = SubWord(temp);
    w[i] = w[i - nk] ^ temp;
  }
}

// Stores the round keys in reverse, so decryption also walks forward: with a 16-byte key, round 0
// takes words 40 to 43. The middle keys pass through InvMixColumn because the dec tables mix
// before the key is added; the outer two meet no mixing. A record therefore serves one direction
// only.
void tarn_aes_set_decrypt_key(const uint8_t* key, uint32_t key_length, tarn_aes_key* record) {
  tarn_aes_key forward;
  tarn_aes_set_encrypt_key(key, key_length, &forward);
  record->key_length = forward.key_length;
  const int rounds = Rounds(&forward);
  for (int round = 0; round <= rounds; ++round) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t w = forward.round_keys[4 * (rounds - round) + c];
      record->round_keys[4 * round + c] = (round == 0 || round == rounds) ? w : InvMixColumn(w);
    }
  }
  std::memset(&forward, 0, sizeof forward);
}

// The input is read completely before any output is written, so in and out may be the same buffer;
// tarn_aes_cbc_encrypt relies on this.
void tarn_aes_encrypt_block(const uint8_t in[16], uint8_t out[16], const tarn_aes_key* record) {
  const uint32_t* rk = record->round_keys;
  const auto& e = kTables.enc;
  uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ rk[c];
  const int rounds = Rounds(record);
  for (int round = 1; round < rounds; ++round) {
    rk += 4;
    // Each new column reads four old ones, so the results wait in t until all are done. The (c +
    // r) & 3 index is ShiftRows: row 1 of column 3 comes from column 0.
    uint32_t t[4];
    for (int c = 0; c < 4; ++c)
      t[c] = e[0][Byte(s[c], 0)] ^ e[1][Byte(s[(c + 1) & 3], 1)] ^ e[2][Byte(s[(c + 2) & 3], 2)] ^
             e[3][Byte(s[(c + 3) & 3], 3)] ^ rk[c];
    for (int c = 0; c < 4; ++c) s[c] = t[c];
  }
  rk += 4;
  // The last round has no MixColumns, so it uses the plain S-box.
  const auto& sb = kTables.sbox;
  uint32_t t[4];
  for (int c = 0; c < 4; ++c)
    t[c] = ((uint32_t{sb[Byte(s[c], 0)]} << 24) | (uint32_t{sb[Byte(s[(c + 1) & 3], 1)]} << 16) |
            (uint32_t{sb[Byte(s[(c + 2) & 3], 2)]} << 8) | sb[Byte(s[(c + 3) & 3], 3)]) ^
           rk[c];
  for (int c = 0; c < 4; ++c) Store(out + 4 * c, t[c]);
}

// Needs a record from tarn_aes_set_decrypt_key; an encryption schedule gives wrong bytes and no
// error.
void tarn_aes_decrypt_block(const uint8_t in[16], uint8_t out[16], const tarn_aes_key* record) {
  const uint32_t* rk = record->round_keys;
  const auto& d = kTables.dec;
  uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = Load(in + 4 * c) ^ rk[c];
  const int rounds = Rounds(record);
  for (int round = 1; round < rounds; ++round) {
    rk += 4;
    // Rows shift the other way here: row 1 comes from column c - 1, written (c + 3) & 3. Row 2 is
    // the same in both directions.
    uint32_t t[4];
    for (int c = 0; c < 4; ++c)
      t[c] = d[0][Byte(s[c], 0)] ^ d[1][Byte(s[(c + 3) & 3], 1)] ^ d[2][Byte(s[(c + 2) & 3], 2)] ^
             d[3][Byte(s[(c + 1) & 3], 3)] ^ rk[c];
    for (int c = 0; c < 4; ++c) s[c] = t[c];
  }
  rk += 4;
  const auto& ib = kTables.inv_sbox;
  uint32_t t[4];
  for (int c = 0; c < 4; ++c)
    t[c] = ((uint32_t{ib[Byte(s[c], 0)]} << 24) | (uint32_t{ib[Byte(s[(c + 3) & 3], 1)]} << 16) |
            (uint32_t{ib[Byte(s[(c + 2) & 3], 2)]} << 8) | ib[Byte(s[(c + 1) & 3], 3)]) ^
           rk[c];
  for (int c = 0; c < 4; ++c) Store(out + 4 * c, t[c]);
}
