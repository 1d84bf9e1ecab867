// Rijndael with a 128-bit block: key schedules, the table-driven rounds and the instance interface
// with its ECB, CBC and 1-bit CFB modes.
#include "fen/lib/rijndael.h"

#include <cstring>

#include "fen/lib/rijndael_tables.h"

namespace {

// Encrypts and decrypts 16-byte blocks with keys of 128, 192 or 256 bits. A caller fills a key
// with rijndael_make_key and a cipher with rijndael_cipher_init, then hands both to the block
// calls, which run the chosen mode around the single-block functions. The key holds an encryption
// schedule besides the one for its direction, because 1-bit CFB runs the block cipher forwards
// both ways. Of the two block calls, only decryption in CBC mode changes the cipher's iv.
const auto& T = rijndael_tables;

inline std::uint32_t load_be32(const std::uint8_t* b) {
  return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

inline void store_be32(std::uint8_t* b, std::uint32_t v) {
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}

// Byte 0 is the highest, matching load_be32, so n is the row within a column: byte 1 of 0x11223344
// is 0x22.
inline std::uint32_t byte_of(std::uint32_t v, int n) { return (v >> (24 - 8 * n)) & 0xff; }

// Puts each byte through the S-box. A te4 word repeats the S-box value in all four bytes, so a
// mask picks it out already in place, without a shift.
std::uint32_t sub_word(std::uint32_t w) {
  return (T.te4[byte_of(w, 0)] & 0xff000000u) ^ (T.te4[byte_of(w, 1)] & 0x00ff0000u) ^
         (T.te4[byte_of(w, 2)] & 0x0000ff00u) ^ (T.te4[byte_of(w, 3)] & 0x000000ffu);
}

// InvMixColumns of one column: td[r][S[b]] is the column InvMixColumns makes of the byte b in row r.
std::uint32_t inv_mix_column(std::uint32_t w) {
  // The td tables include the inverse S-box. Looking up S[b] cancels it, which leaves
  // InvMixColumns alone.
  return T.td[0][T.te4[byte_of(w, 0)] & 0xff] ^ T.td[1][T.te4[byte_of(w, 1)] & 0xff] ^
         T.td[2][T.te4[byte_of(w, 2)] & 0xff] ^ T.td[3][T.te4[byte_of(w, 3)] & 0xff];
}

// 0 marks an unsupported key size; the key set-up functions use it as their validity test.
int rounds_for(int key_bits) {
  switch (key_bits) {
    case 128:
      return 10;
    case 192:
      return 12;
    case 256:
      return 14;
    default:
      return 0;
  }
}

// The terminating NUL also gives -1, which is what stops parse_hex at the end of a short text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads count bytes from 2 * count hexadecimal characters; false at the first non-digit.
bool parse_hex(const char* text, std::uint8_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int high = hex_value(text[2 * i]);
    if (high < 0) return false;
    int low = hex_value(text[2 * i + 1]);
    if (low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

// Accepts just the round counts rounds_for can give, so a zeroed instance is refused before its
// schedule is used.
bool key_is_made(const rijndael_key_instance* key) {
  return key->rounds == 10 || key->rounds == 12 || key->rounds == 14;
}

void xor_block(std::uint8_t* into, const std::uint8_t* with) {
  for (int i = 0; i < RIJNDAEL_BLOCK_SIZE; ++i) into[i] ^= with[i];
}

// One block of 1-bit cipher feedback, the register shifting left by one bit per bit processed.
void cfb1_block(const rijndael_key_instance* key, std::uint8_t* reg, const std::uint8_t* in,
                std::uint8_t* out, bool decrypting) {
  // Collected apart from out, because in is read bit by bit to the end and may be the same buffer.
  std::uint8_t result[RIJNDAEL_BLOCK_SIZE] = {};
  for (int bit = 0; bit < RIJNDAEL_BLOCK_BITS; ++bit) {
    std::uint8_t keystream[RIJNDAEL_BLOCK_SIZE];
    // The whole register is encrypted for each bit, 128 times per block, and only the top bit of
    // the result is used.
    rijndael_encrypt(key->enc_round_keys, key->rounds, reg, keystream);
    // Bits run from the highest of each byte: bit 10 is in byte 1 at shift 5.
    int shift = 7 - bit % 8;
    std::uint8_t in_bit = (in[bit / 8] >> shift) & 1;
    std::uint8_t out_bit = in_bit ^ (keystream[0] >> 7);
    result[bit / 8] = static_cast<std::uint8_t>(result[bit / 8] | out_bit << shift);
    // The register takes in the ciphertext bit, which is the output when encrypting and the input
    // when decrypting. That keeps both sides on the same keystream.
    std::uint8_t feedback = decrypting ? in_bit : out_bit;
    // Going upwards matters: each byte takes the top bit of its right neighbour before that one is
    // shifted.
    for (int i = 0; i < RIJNDAEL_BLOCK_SIZE - 1; ++i)
      reg[i] = static_cast<std::uint8_t>(reg[i] << 1 | reg[i + 1] >> 7);
    reg[RIJNDAEL_BLOCK_SIZE - 1] = static_cast<std::uint8_t>(reg[RIJNDAEL_BLOCK_SIZE - 1] << 1 | feedback);
  }
  std::memcpy(out, result, RIJNDAEL_BLOCK_SIZE);
}

}  // namespace

// Expands the key to 4 * (rounds + 1) words, so rk needs room for 44, 52 or 60. Returns the round
// count, or 0 for an unsupported size with rk untouched.
int rijndael_key_setup_enc(std::uint32_t* rk, const std::uint8_t* key, int key_bits) {
  const int rounds = rounds_for(key_bits);
  if (rounds == 0) return 0;
  const int nk = key_bits / 32;
  const int words = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) rk[i] = load_be32(key + 4 * i);
  for (int i = nk; i < words; ++i) {
    std::uint32_t temp = rk[i - 1];
    // The first word of each group of nk is rotated by a byte, substituted and given a round
    // constant; with a 128-bit key, word 4 takes rcon[0] and word 40 rcon[9]. A 256-bit key also
    // substitutes the fifth word of each group, such as word 12.
    if (i % nk == 0)
      temp = sub_word(temp << 8 | temp >> 24) ^ T.rcon[i / nk - 1];
    else if (nk > 6 && i % nk == 4)
      temp = sub_word(temp);
    rk[i] = rk[i - nk] ^ temp;
  }
  return rounds;
}

// Derives the schedule for rijndael_decrypt from the encryption one. With the round keys reversed
// and passed through InvMixColumns, decryption can use table rounds of the same shape as
// encryption.
int rijndael_key_setup_dec(std::uint32_t* rk, const std::uint8_t* key, int key_bits) {
  const int rounds = rijndael_key_setup_enc(rk, key, key_bits);
  if (rounds == 0) return 0;
  // Swaps whole round keys and keeps the word order inside each. With 10 rounds, words 0-3 change
  // places with 40-43, and the middle key at 20-23 stays.
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) {
      std::uint32_t t = rk[i + k];
      rk[i + k] = rk[j + k];
      rk[j + k] = t;
    }
  }
  // The first and last round keys are left out, because they are added outside the rounds that mix
  // columns.
  for (int i = 4; i < 4 * rounds; ++i) rk[i] = inv_mix_column(rk[i]);
  return rounds;
}

// The input is loaded in full before out is written, so both may be the same buffer. rounds must
// be the count returned for this schedule, since it sets how far rk is read.
void rijndael_encrypt(const std::uint32_t* rk, int rounds, const std::uint8_t in[16], std::uint8_t out[16]) {
  std::uint32_t s0 = load_be32(in) ^ rk[0];
  std::uint32_t s1 = load_be32(in + 4) ^ rk[1];
  std::uint32_t s2 = load_be32(in + 8) ^ rk[2];
  std::uint32_t s3 = load_be32(in + 12) ^ rk[3];
  const auto& te = T.te;
  // Runs rounds - 1 times. One te lookup does the substitution and the column mixing of a byte,
  // and taking the four bytes from successive columns does the row shift.
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    std::uint32_t t0 =
        te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xff] ^ te[2][(s2 >> 8) & 0xff] ^ te[3][s3 & 0xff] ^ rk[0];
    std::uint32_t t1 =
        te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xff] ^ te[2][(s3 >> 8) & 0xff] ^ te[3][s0 & 0xff] ^ rk[1];
    std::uint32_t t2 =
        te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xff] ^ te[2][(s0 >> 8) & 0xff] ^ te[3][s1 & 0xff] ^ rk[2];
    std::uint32_t t3 =
        te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xff] ^ te[2][(s1 >> 8) & 0xff] ^ te[3][s2 & 0xff] ^ rk[3];
    // The state is replaced only now, because each new column needs bytes of all four old ones.
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const auto& s = T.te4;
  // The last round mixes no columns, so it takes plain S-box bytes from te4 instead of the te
  // tables.
  auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return (s[a >> 24] & 0xff000000u) ^ (s[(b >> 16) & 0xff] & 0x00ff0000u) ^
           (s[(c >> 8) & 0xff] & 0x0000ff00u) ^ (s[d & 0xff] & 0x000000ffu) ^ k;
  };
  store_be32(out, last(s0, s1, s2, s3, rk[0]));
  store_be32(out + 4, last(s1, s2, s3, s0, rk[1]));
  store_be32(out + 8, last(s2, s3, s0, s1, rk[2]));
  store_be32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

// Needs a schedule from rijndael_key_setup_dec; an encryption schedule has the wrong order and
// lacks the column step. As in rijndael_encrypt, in and out may be the same buffer.
void rijndael_decrypt(const std::uint32_t* rk, int rounds, const std::uint8_t in[16], std::uint8_t out[16]) {
  std::uint32_t s0 = load_be32(in) ^ rk[0];
  std::uint32_t s1 = load_be32(in + 4) ^ rk[1];
  std::uint32_t s2 = load_be32(in + 8) ^ rk[2];
  std::uint32_t s3 = load_be32(in + 12) ^ rk[3];
  const auto& td = T.td;
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    // The columns are taken in the opposite order to encryption, s0, s3, s2, s1, which undoes the
    // row shift.
    std::uint32_t t0 =
        td[0][s0 >> 24] ^ td[1][(s3 >> 16) & 0xff] ^ td[2][(s2 >> 8) & 0xff] ^ td[3][s1 & 0xff] ^ rk[0];
    std::uint32_t t1 =
        td[0][s1 >> 24] ^ td[1][(s0 >> 16) & 0xff] ^ td[2][(s3 >> 8) & 0xff] ^ td[3][s2 & 0xff] ^ rk[1];
    std::uint32_t t2 =
        td[0][s2 >> 24] ^ td[1][(s1 >> 16) & 0xff] ^ td[2][(s0 >> 8) & 0xff] ^ td[3][s3 & 0xff] ^ rk[2];
    std::uint32_t t3 =
        td[0][s3 >> 24] ^ td[1][(s2 >> 16) & 0xff] ^ td[2][(s1 >> 8) & 0xff] ^ td[3][s0 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const auto& s = T.td4;
  // td4 holds the inverse S-box in the same repeated form as te4.
  auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return (s[a >> 24] & 0xff000000u) ^ (s[(b >> 16) & 0xff] & 0x00ff0000u) ^
           (s[(c >> 8) & 0xff] & 0x0000ff00u) ^ (s[d & 0xff] & 0x000000ffu) ^ k;
  };
  store_be32(out, last(s0, s3, s2, s1, rk[0]));
  store_be32(out + 4, last(s1, s0, s3, s2, rk[1]));
  store_be32(out + 8, last(s2, s1, s0, s3, rk[2]));
  store_be32(out + 12, last(s3, s2, s1, s0, rk[3]));
}

// Returns 1 or a negative-style RIJNDAEL_BAD code. All checks, the parsing included, come before
// the first write, so a refused call leaves the instance as it was.
int rijndael_make_key(rijndael_key_instance* key, int direction, int key_bits, const char* key_material) {
  if (key == nullptr) return RIJNDAEL_BAD_KEY_INSTANCE;
  if (direction != RIJNDAEL_DIR_ENCRYPT && direction != RIJNDAEL_DIR_DECRYPT) return RIJNDAEL_BAD_KEY_DIR;
  if (rounds_for(key_bits) == 0 || key_material == nullptr) return RIJNDAEL_BAD_KEY_MAT;

  std::uint8_t key_bytes[32];
  // Four bits per digit: a 128-bit key takes 32 characters, and text beyond them is ignored.
  const int characters = key_bits / 4;
  // The scan stops at the first non-digit, so a short material never reads past its end.
  if (!parse_hex(key_material, key_bytes, key_bits / 8)) return RIJNDAEL_BAD_KEY_MAT;

  key->direction = static_cast<std::uint8_t>(direction);
  key->key_bits = key_bits;
  std::memcpy(key->key_material, key_material, characters);
  key->key_material[characters] = '\0';
  // Words past the schedule stay zero, so that two instances of one key compare equal.
  std::memset(key->round_keys, 0, sizeof key->round_keys);
  std::memset(key->enc_round_keys, 0, sizeof key->enc_round_keys);
  // Built for both directions, since cfb1_block reads this schedule even when decrypting.
  key->rounds = rijndael_key_setup_enc(key->enc_round_keys, key_bytes, key_bits);
  if (direction == RIJNDAEL_DIR_ENCRYPT)
    std::memcpy(key->round_keys, key->enc_round_keys, sizeof key->round_keys);
  else
    rijndael_key_setup_dec(key->round_keys, key_bytes, key_bits);
  std::memset(key_bytes, 0, sizeof key_bytes);
  return 1;
}

int rijndael_cipher_init(rijndael_cipher_instance* cipher, int mode, const char* iv_text) {
  if (cipher == nullptr ||
      (mode != RIJNDAEL_MODE_ECB && mode != RIJNDAEL_MODE_CBC && mode != RIJNDAEL_MODE_CFB1))
    return RIJNDAEL_BAD_CIPHER_MODE;
  // Parsed into a local first, so a bad text leaves the cipher unchanged. A null text gives an iv
  // of zeros; otherwise the first 32 digits count.
  std::uint8_t iv[RIJNDAEL_BLOCK_SIZE] = {};
  if (iv_text != nullptr && !parse_hex(iv_text, iv, RIJNDAEL_BLOCK_SIZE)) return RIJNDAEL_BAD_CIPHER_INSTANCE;
  cipher->mode = static_cast<std::uint8_t>(mode);
  std::memcpy(cipher->iv, iv, sizeof iv);
  return 1;
}

// Returns the number of bits processed. Only whole blocks are: 300 input bits give 2 blocks and
// the result 256, and the remaining 44 bits are neither read nor padded.
int rijndael_block_encrypt(rijndael_cipher_instance* cipher, const rijndael_key_instance* key,
                           const std::uint8_t* input, int input_bits, std::uint8_t* output) {
  if (cipher == nullptr || key == nullptr || key->direction != RIJNDAEL_DIR_ENCRYPT || !key_is_made(key))
    return RIJNDAEL_BAD_CIPHER_STATE;
  if (input == nullptr || output == nullptr || input_bits <= 0) return 0;
  const int blocks = input_bits / RIJNDAEL_BLOCK_BITS;

  std::uint8_t chain[RIJNDAEL_BLOCK_SIZE];
  // Chaining works on a copy, so the cipher's iv stays and the next call starts from the same
  // value again.
  std::memcpy(chain, cipher->iv, sizeof chain);
  switch (cipher->mode) {
    case RIJNDAEL_MODE_ECB:
      for (int i = 0; i < blocks; ++i)
        rijndael_encrypt(key->round_keys, key->rounds, input + 16 * i, output + 16 * i);
      break;
    case RIJNDAEL_MODE_CBC:
      for (int i = 0; i < blocks; ++i) {
        xor_block(chain, input + 16 * i);
        rijndael_encrypt(key->round_keys, key->rounds, chain, output + 16 * i);
        // The block just written is mixed into the next plaintext block.
        std::memcpy(chain, output + 16 * i, sizeof chain);
      }
      break;
    case RIJNDAEL_MODE_CFB1:
      for (int i = 0; i < blocks; ++i) cfb1_block(key, chain, input + 16 * i, output + 16 * i, false);
      break;
    default:
      return RIJNDAEL_BAD_CIPHER_MODE;
  }
  return blocks * RIJNDAEL_BLOCK_BITS;
}

int rijndael_block_decrypt(rijndael_cipher_instance* cipher, const rijndael_key_instance* key,
                           const std::uint8_t* input, int input_bits, std::uint8_t* output) {
  // 1-bit CFB accepts a key of either direction because it uses enc_round_keys; ECB and CBC need
  // the decryption schedule in round_keys.
  if (cipher == nullptr || key == nullptr || !key_is_made(key) ||
      (cipher->mode != RIJNDAEL_MODE_CFB1 && key->direction == RIJNDAEL_DIR_ENCRYPT))
    return RIJNDAEL_BAD_CIPHER_STATE;
  if (input == nullptr || output == nullptr || input_bits <= 0) return 0;
  const int blocks = input_bits / RIJNDAEL_BLOCK_BITS;

  switch (cipher->mode) {
    case RIJNDAEL_MODE_ECB:
      for (int i = 0; i < blocks; ++i)
        rijndael_decrypt(key->round_keys, key->rounds, input + 16 * i, output + 16 * i);
      break;
    case RIJNDAEL_MODE_CBC:
      for (int i = 0; i < blocks; ++i) {
        // Keep the ciphertext first: input and output may be the same buffer.
        std::uint8_t ciphertext[RIJNDAEL_BLOCK_SIZE];
        std::memcpy(ciphertext, input + 16 * i, sizeof ciphertext);
        rijndael_decrypt(key->round_keys, key->rounds, ciphertext, output + 16 * i);
        xor_block(output + 16 * i, cipher->iv);
        // Stored in the cipher itself, so a following CBC call continues the chain where this one
        // ended.
        std::memcpy(cipher->iv, ciphertext, sizeof ciphertext);
      }
      break;
    case RIJNDAEL_MODE_CFB1: {
      std::uint8_t reg[RIJNDAEL_BLOCK_SIZE];
      // Unlike CBC above, the register is a copy, so the cipher's iv is the same after the call.
      std::memcpy(reg, cipher->iv, sizeof reg);
      for (int i = 0; i < blocks; ++i) cfb1_block(key, reg, input + 16 * i, output + 16 * i, true);
      break;
    }
    default:
      return RIJNDAEL_BAD_CIPHER_MODE;
  }
  return blocks * RIJNDAEL_BLOCK_BITS;
}
