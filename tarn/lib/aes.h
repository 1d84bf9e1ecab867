// AES (128-, 192- and 256-bit keys) in T-table form, and CBC over any length with a last partial
// block completed by zero bytes. Our own code of the published algorithm.
#pragma once

#include <cstdint>

struct tarn_aes_key {
  uint8_t key_length;        // 16, 24 or 32 bytes; rounds = key_length / 4 + 6
  uint32_t round_keys[60];   // key-schedule words, bytes in big-endian order
};

void tarn_aes_set_encrypt_key(const uint8_t* key, uint32_t key_length, tarn_aes_key* record);
// The schedule of the equivalent inverse cipher.
void tarn_aes_set_decrypt_key(const uint8_t* key, uint32_t key_length, tarn_aes_key* record);
void tarn_aes_encrypt_block(const uint8_t in[16], uint8_t out[16], const tarn_aes_key* record);
void tarn_aes_decrypt_block(const uint8_t in[16], uint8_t out[16], const tarn_aes_key* record);

// Enciphers length bytes into ceil(length / 16) * 16 bytes; the vector ends as the last ciphertext block.
void tarn_aes_cbc_encrypt(const tarn_aes_key* record, uint8_t iv[16], const uint8_t* in, uint32_t length,
                          uint8_t* out);
// Deciphers ceil(length / 16) * 16 bytes into length bytes; in and out must not overlap.
void tarn_aes_cbc_decrypt(const tarn_aes_key* record, uint8_t iv[16], const uint8_t* in, uint32_t length,
                          uint8_t* out);
