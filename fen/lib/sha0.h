// SHA-0, the Secure Hash Standard of FIPS 180 (1993): SHA-1 without the one-bit rotation in the
// message schedule. The key exchange hashes random bytes with it into private exponents; peers
// expect exponents of exactly its 160 bits.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int SHA0_BLOCK_SIZE = 64;
inline constexpr int SHA0_DIGEST_WORDS = 5;

struct sha0_context {
  std::uint32_t digest[SHA0_DIGEST_WORDS];  // the chaining words; the digest after sha0_final
  std::uint32_t count_lo;                   // message length in bits, low and high word
  std::uint32_t count_hi;
  std::uint32_t data[SHA0_BLOCK_SIZE / 4];  // the block being filled, in message byte order
  int local;                                // bytes held in data
};

void sha0_init(sha0_context* context);
void sha0_update(sha0_context* context, const void* bytes, std::size_t count);
// Pads the message and leaves the digest in context->digest; the context must be initialised again
// before another message.
void sha0_final(sha0_context* context);

// Compresses the block in context->data into the chaining words.
void sha0_transform(sha0_context* context);
// Reverses the bytes of each of the byte_count / 4 words.
void sha0_byte_reverse(std::uint32_t* words, int byte_count);
