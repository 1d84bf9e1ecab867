// The per-connection state of the enciphered record stream and the key exchange: what the coders
// and the exchange keep in a connection record.
#pragma once

#include <cstdint>

#include "fen/lib/blowfish.h"
#include "fen/lib/keyexchange_math.h"
#include "fen/lib/rijndael_coder.h"

// One direction's block-cipher state, built at that direction's first record.
union fen_cipher_state {
  blowfish_context blowfish;
  fen_rijndael_state rijndael;
};

// The texts of the Diffie-Hellman exchange, each NUL-terminated.
struct fen_keyex_texts {
  char generator[FEN_KEYEX_GENERATOR_SIZE];
  char private_exponent[FEN_KEYEX_PRIVATE_SIZE];
  char modulus[FEN_KEYEX_VALUE_SIZE];
  char own_public[FEN_KEYEX_VALUE_SIZE];
  char peer_public[FEN_KEYEX_VALUE_SIZE];
};

// Key-exchange states.
enum : int32_t {
  FEN_KEYEX_NOT_STARTED = 0,
  FEN_KEYEX_UNDER_WAY = 1,
  FEN_KEYEX_DONE = 999,
};

// Cipher flags of a tcp context.
enum : uint32_t {
  FEN_CIPHER_BLOWFISH = 0x1,
  FEN_CIPHER_RIJNDAEL = 0x2,
  FEN_CIPHER_TWOFISH = 0x4,
  FEN_BLOCK_CIPHER_ONLY_RECV = 0x2000,
  FEN_BLOCK_CIPHER_ONLY_SEND = 0x4000,
};
