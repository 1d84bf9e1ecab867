// What the record stream's Rijndael coders need of the cipher: the key text that turns a
// connection's key bytes into AES key material, the per-direction state, and ECB over a record.
#pragma once

#include <cstddef>

#include "fen/lib/rijndael.h"

// The stream always runs AES-128 from the first 16 key bytes, whatever key length the context had.
inline constexpr int FEN_RIJNDAEL_STREAM_KEY_BYTES = 16;
inline constexpr int FEN_RIJNDAEL_KEY_TEXT_SIZE = 128;
inline constexpr int FEN_RIJNDAEL_KEY_MATERIAL_SIZE = 320;

// A stream coder's Rijndael state: one cipher instance followed by one key instance.
struct fen_rijndael_state {
  rijndael_cipher_instance cipher;
  rijndael_key_instance key;
};

// Each byte as two lower-case digits and a closing NUL; stops at whole bytes when text_size is too
// small for all of them (nothing when text_size < 1).
void fen_bytes_to_hex(const unsigned char* bytes, int count, char* text, int text_size);

// The upper-case hexadecimal digit of the character's low four bits.
char fen_nibble_to_hex(int character);

// size - 1 characters, each fen_nibble_to_hex of the next character of text (cyclically), and a
// NUL. An empty text gives an empty material.
void fen_expand_key_material(const char* text, char* material, int size);

// Builds one direction's state (direction RIJNDAEL_DIR_ENCRYPT for the encoder, _DECRYPT for the
// decoder) from min(key_length, 16) key bytes: ECB without vector, key text expanded to 319
// characters, a key instance of key bytes x 8 bits. 0, or -1 when an instance cannot be made (the
// stream's cipher failure), which includes a key length below 16.
int fen_rijndael_coder_init(fen_rijndael_state* state, const unsigned char* key, int key_length,
                            int direction);

// ECB over length bytes in place, one block call of 128 bits per block. length must be a multiple
// of 16 (a trailing partial block is left as it is). 0, or -1 when a block call fails.
int fen_rijndael_encrypt_blocks(fen_rijndael_state* state, unsigned char* data, std::size_t length);
int fen_rijndael_decrypt_blocks(fen_rijndael_state* state, unsigned char* data, std::size_t length);
