// SHA-0 (FIPS 180, 1993).
#include "fen/lib/sha0.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Computes a SHA-0 digest piece by piece. sha0_update collects input in the context's 64-byte
// block and compresses it whenever it fills, so local is 0 to 63 between calls. sha0_final relies
// on that to append the padding and the bit length, then compresses the last block. The calls must
// run as init, any number of updates, then one final.
constexpr std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

unsigned char* block_bytes(sha0_context* context) { return reinterpret_cast<unsigned char*>(context->data); }

}  // namespace

// 0x01020304 becomes 0x04030201; bytes beyond the last whole word are left alone.
void sha0_byte_reverse(std::uint32_t* words, int byte_count) {
  for (int i = 0; i < byte_count / 4; ++i) {
    std::uint32_t v = words[i];
    words[i] = (v >> 24) | ((v >> 8) & 0x0000ff00u) | ((v << 8) & 0x00ff0000u) | (v << 24);
  }
}

void sha0_init(sha0_context* context) {
  context->digest[0] = 0x67452301u;
  context->digest[1] = 0xefcdab89u;
  context->digest[2] = 0x98badcfeu;
  context->digest[3] = 0x10325476u;
  context->digest[4] = 0xc3d2e1f0u;
  context->count_lo = 0;
  context->count_hi = 0;
  std::memset(context->data, 0, sizeof context->data);
  context->local = 0;
}

void sha0_transform(sha0_context* context) {
  std::uint32_t w[80];
  // Working on a copy keeps context->data in message byte order, which update and final write
  // into.
  std::memcpy(w, context->data, sizeof context->data);
  // Message words are big-endian.
  if constexpr (std::endian::native == std::endian::little) sha0_byte_reverse(w, SHA0_BLOCK_SIZE);
  for (int t = 16; t < 80; ++t) w[t] = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];

  std::uint32_t a = context->digest[0];
  std::uint32_t b = context->digest[1];
  std::uint32_t c = context->digest[2];
  std::uint32_t d = context->digest[3];
  std::uint32_t e = context->digest[4];
  for (int t = 0; t < 80; ++t) {
    std::uint32_t f;
    std::uint32_t k;
    if (t < 20) {
      // Each bit of b picks the bit of c (when 1) or of d (when 0).
      f = (b & c) | (~b & d);
      k = 0x5a827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1u;
    } else if (t < 60) {
      // Majority: a result bit is 1 when at least two of b, c and d have it set.
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdcu;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6u;
    }
    // Sums wrap modulo 2^32, as the algorithm requires. temp must be taken before the shifts below
    // overwrite e and a.
    std::uint32_t temp = rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = temp;
  }
  // Adding to the previous chaining words, rather than replacing them, makes the digest depend on
  // all earlier blocks.
  context->digest[0] += a;
  context->digest[1] += b;
  context->digest[2] += c;
  context->digest[3] += d;
  context->digest[4] += e;
}

void sha0_update(sha0_context* context, const void* bytes, std::size_t count) {
  const auto* in = static_cast<const unsigned char*>(bytes);
  const std::uint32_t low_bits = static_cast<std::uint32_t>(count << 3);
  // The bits of the byte count that the shift by 3 pushes out of the low word: 0x20000000 bytes
  // are 2^32 bits, so low_bits is 0 and this adds 1.
  context->count_hi += static_cast<std::uint32_t>(count >> 29);
  context->count_lo += low_bits;
  // An unsigned sum below its addend has wrapped: 0xfffffff8 + 16 leaves 8, so a carry is due.
  if (context->count_lo < low_bits) ++context->count_hi;

  while (count > 0) {
    // With 60 bytes held and 10 arriving, 4 complete the block and the next pass stores 6 at its
    // start.
    std::size_t take = std::min<std::size_t>(count, SHA0_BLOCK_SIZE - context->local);
    std::memcpy(block_bytes(context) + context->local, in, take);
    context->local += static_cast<int>(take);
    in += take;
    count -= take;
    if (context->local == SHA0_BLOCK_SIZE) {
      sha0_transform(context);
      context->local = 0;
    }
  }
}

void sha0_final(sha0_context* context) {
  unsigned char* block = block_bytes(context);
  block[context->local++] = 0x80;
  // The last 8 bytes are reserved for the length. A 55-byte message plus 0x80 ends at 56 and still
  // fits; a 56-byte one reaches 57 and needs a further block.
  if (context->local > SHA0_BLOCK_SIZE - 8) {
    std::memset(block + context->local, 0, SHA0_BLOCK_SIZE - context->local);
    sha0_transform(context);
    context->local = 0;
  }
  std::memset(block + context->local, 0, SHA0_BLOCK_SIZE - 8 - context->local);
  // High word first, and below each word's top byte first, giving the big-endian 64-bit length.
  const std::uint32_t words[2] = {context->count_hi, context->count_lo};
  for (int i = 0; i < 8; ++i)
    block[SHA0_BLOCK_SIZE - 8 + i] = static_cast<unsigned char>(words[i / 4] >> (24 - 8 * (i % 4)));
  sha0_transform(context);
  context->local = 0;
}
