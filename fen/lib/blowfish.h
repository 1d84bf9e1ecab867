// Blowfish, the 64-bit block cipher of fen's enciphered record stream.
//
// The cipher itself works on two 32-bit halves. The record stream lays a block out as two
// little-endian halves (bytes 0-3 the left half, byte 0 its least significant byte; bytes 4-7 the
// right half), which is why the published vectors, written with big-endian halves, apply here with
// the bytes of each half reversed. blowfish_encrypt_blocks and blowfish_decrypt_blocks do ECB over
// a run of such blocks in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fen/lib/blowfish_tables.h"

inline constexpr int BLOWFISH_BLOCK_SIZE = 8;
inline constexpr int BLOWFISH_MIN_KEY_LENGTH = 1;
inline constexpr int BLOWFISH_MAX_KEY_LENGTH = 72;

struct blowfish_context {
  std::uint32_t p[BLOWFISH_P_ENTRIES];
  std::uint32_t s[BLOWFISH_S_BOXES][BLOWFISH_S_ENTRIES];
};

// Key schedule over key_length bytes, used cyclically as big-endian words (521 block encryptions).
// Returns 0, or -6 when the key is missing or its length is outside 1..72 (context untouched); tcp
// contexts only ever pass 4..56.
int blowfish_init(blowfish_context* context, const unsigned char* key, int key_length);

void blowfish_encrypt(const blowfish_context* context, std::uint32_t* left, std::uint32_t* right);
void blowfish_decrypt(const blowfish_context* context, std::uint32_t* left, std::uint32_t* right);

// The round function: ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a being the most significant byte of x.
std::uint32_t blowfish_f(const blowfish_context* context, std::uint32_t x);

// ECB over length bytes in place, in the record stream's byte order. length must be a multiple of
// BLOWFISH_BLOCK_SIZE; a trailing partial block is left as it is.
void blowfish_encrypt_blocks(const blowfish_context* context, unsigned char* data, std::size_t length);
void blowfish_decrypt_blocks(const blowfish_context* context, unsigned char* data, std::size_t length);
