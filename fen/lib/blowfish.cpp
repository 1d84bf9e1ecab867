// Blowfish (Schneier, 1993): key schedule, the 16-round block function and ECB over the record
// stream's little-endian block layout.
#include "fen/lib/blowfish.h"

#include <cstring>

namespace {

// Mixes a key into the p and s tables, then uses them to transform 64-bit blocks as two halves.
// Both directions share this round function and differ only in the order they use the p entries.
// blowfish_init must have succeeded first, as the other calls read the context unchecked. The
// block calls add only the conversion between bytes and halves.
inline std::uint32_t round_function(const blowfish_context& c, std::uint32_t x) {
  return ((c.s[0][x >> 24] + c.s[1][(x >> 16) & 0xff]) ^ c.s[2][(x >> 8) & 0xff]) + c.s[3][x & 0xff];
}

// Two rounds per step so that the halves never need swapping inside the loop.
inline void encipher(const blowfish_context& c, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (int i = 0; i < 16; i += 2) {
    l ^= c.p[i];
    r ^= round_function(c, l);
    r ^= c.p[i + 1];
    l ^= round_function(c, r);
  }
  // The halves come out crosswise after the last round, so the left result is taken from r and the
  // right from l.
  left = r ^ c.p[17];
  right = l ^ c.p[16];
}

inline void decipher(const blowfish_context& c, std::uint32_t& left, std::uint32_t& right) {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // i runs 17, 15, down to 3, using p[17] to p[2] and leaving p[1] and p[0] for the output.
  for (int i = 17; i > 1; i -= 2) {
    l ^= c.p[i];
    r ^= round_function(c, l);
    r ^= c.p[i - 1];
    l ^= round_function(c, r);
  }
  left = r ^ c.p[0];
  right = l ^ c.p[1];
}

inline std::uint32_t load_le32(const unsigned char* b) {
  // Each byte is widened before shifting, so the top one cannot overflow a signed int. Bytes 01 02
  // 03 04 load as 0x04030201.
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
         std::uint32_t(b[3]) << 24;
}

inline void store_le32(unsigned char* b, std::uint32_t v) {
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

int blowfish_init(blowfish_context* context, const unsigned char* key, int key_length) {
  if (context == nullptr || key == nullptr || key_length < BLOWFISH_MIN_KEY_LENGTH ||
      key_length > BLOWFISH_MAX_KEY_LENGTH)
    return -6;

  // Starting from the initial tables discards any earlier key.
  std::memcpy(context->p, blowfish_initial_p, sizeof context->p);
  std::memcpy(context->s, blowfish_initial_s, sizeof context->s);

  int k = 0;
  for (auto& entry : context->p) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      // A three-byte key A B C yields the words ABCA, BCAB, CABC. The 18 words take 72 bytes, so a
      // key of the maximum length is used exactly once.
      word = word << 8 | key[k];
      k = (k + 1) % key_length;
    }
    entry ^= word;
  }

  // Each encryption takes the previous result as input and already sees the entries replaced so
  // far. The halves carry on from p into s without a reset, so this order must stay.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  for (int i = 0; i < BLOWFISH_P_ENTRIES; i += 2) {
    encipher(*context, left, right);
    context->p[i] = left;
    context->p[i + 1] = right;
  }
  for (auto& box : context->s) {
    for (int i = 0; i < BLOWFISH_S_ENTRIES; i += 2) {
      encipher(*context, left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
  return 0;
}

void blowfish_encrypt(const blowfish_context* context, std::uint32_t* left, std::uint32_t* right) {
  encipher(*context, *left, *right);
}

void blowfish_decrypt(const blowfish_context* context, std::uint32_t* left, std::uint32_t* right) {
  decipher(*context, *left, *right);
}

std::uint32_t blowfish_f(const blowfish_context* context, std::uint32_t x) {
  return round_function(*context, x);
}

void blowfish_encrypt_blocks(const blowfish_context* context, unsigned char* data, std::size_t length) {
  // For 20 bytes, blocks at 0 and 8 are processed and the last 4 bytes stay unchanged.
  for (std::size_t at = 0; at + BLOWFISH_BLOCK_SIZE <= length; at += BLOWFISH_BLOCK_SIZE) {
    std::uint32_t left = load_le32(data + at);
    std::uint32_t right = load_le32(data + at + 4);
    encipher(*context, left, right);
    store_le32(data + at, left);
    store_le32(data + at + 4, right);
  }
}

void blowfish_decrypt_blocks(const blowfish_context* context, unsigned char* data, std::size_t length) {
  for (std::size_t at = 0; at + BLOWFISH_BLOCK_SIZE <= length; at += BLOWFISH_BLOCK_SIZE) {
    std::uint32_t left = load_le32(data + at);
    std::uint32_t right = load_le32(data + at + 4);
    decipher(*context, left, right);
    store_le32(data + at, left);
    store_le32(data + at + 4, right);
  }
}
