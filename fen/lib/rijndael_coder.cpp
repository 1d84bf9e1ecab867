// The record stream's use of Rijndael: key text, state building and ECB over a record.
#include "fen/lib/rijndael_coder.h"

#include <algorithm>
#include <cstring>

// Turns raw key bytes into an AES key instance by way of text, then runs ECB over a buffer in
// place. Init writes the key as lower-case hexadecimal, maps that text character by character
// through fen_nibble_to_hex, and hands the result to rijndael_make_key. The block calls use the
// cipher and key that init left in the state, so init must have returned 0 first, with the
// direction matching the call.
void fen_bytes_to_hex(const unsigned char* bytes, int count, char* text, int text_size) {
  static constexpr char digits[] = "0123456789abcdef";
  if (text == nullptr || text_size < 1) return;
  // One place is kept for the NUL: a text_size of 8 holds 3 bytes as 6 digits. A negative count
  // skips the loop and gives an empty text.
  const int fitting = std::min(count, (text_size - 1) / 2);
  int at = 0;
  for (int i = 0; i < fitting; ++i) {
    text[at++] = digits[bytes[i] >> 4];
    text[at++] = digits[bytes[i] & 0x0f];
  }
  text[at] = '\0';
}

// Takes the character code, not the digit it shows: '7' (0x37) stays '7', but 'a' (0x61) gives '1'
// and 'f' (0x66) gives '6'. The key byte 0xab thus reaches the key material as "12", and both ends
// must map it alike to share a key.
char fen_nibble_to_hex(int character) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return digits[character & 0x0f];
}

void fen_expand_key_material(const char* text, char* material, int size) {
  if (material == nullptr || size < 1) return;
  const std::size_t length = text == nullptr ? 0 : std::strlen(text);
  int at = 0;
  if (length > 0) {
    for (; at < size - 1; ++at)
      material[at] = fen_nibble_to_hex(static_cast<unsigned char>(text[at % length]));
  }
  material[at] = '\0';
}

int fen_rijndael_coder_init(fen_rijndael_state* state, const unsigned char* key, int key_length,
                            int direction) {
  if (state == nullptr || key == nullptr) return -1;
  if (rijndael_cipher_init(&state->cipher, RIJNDAEL_MODE_ECB, nullptr) != 1) return -1;
  // Longer keys are cut to 16 bytes. Shorter ones are not padded: 5 bytes would ask for 40 bits,
  // which rijndael_make_key refuses.
  const int key_bytes = std::clamp(key_length, 0, FEN_RIJNDAEL_STREAM_KEY_BYTES);
  char text[FEN_RIJNDAEL_KEY_TEXT_SIZE];
  char material[FEN_RIJNDAEL_KEY_MATERIAL_SIZE];
  fen_bytes_to_hex(key, key_bytes, text, sizeof text);
  fen_expand_key_material(text, material, sizeof material);
  const int made = rijndael_make_key(&state->key, direction, key_bytes * 8, material);
  std::memset(text, 0, sizeof text);
  std::memset(material, 0, sizeof material);
  return made == 1 ? 0 : -1;
}

int fen_rijndael_encrypt_blocks(fen_rijndael_state* state, unsigned char* data, std::size_t length) {
  for (std::size_t at = 0; at + RIJNDAEL_BLOCK_SIZE <= length; at += RIJNDAEL_BLOCK_SIZE) {
    // Success for one block is exactly 128; 0 and the negative codes both count as failure. Blocks
    // before the failing one are already encrypted in place.
    if (rijndael_block_encrypt(&state->cipher, &state->key, data + at, RIJNDAEL_BLOCK_BITS, data + at) !=
        RIJNDAEL_BLOCK_BITS)
      return -1;
  }
  return 0;
}

int fen_rijndael_decrypt_blocks(fen_rijndael_state* state, unsigned char* data, std::size_t length) {
  for (std::size_t at = 0; at + RIJNDAEL_BLOCK_SIZE <= length; at += RIJNDAEL_BLOCK_SIZE) {
    if (rijndael_block_decrypt(&state->cipher, &state->key, data + at, RIJNDAEL_BLOCK_BITS, data + at) !=
        RIJNDAEL_BLOCK_BITS)
      return -1;
  }
  return 0;
}
