// AES in CBC mode over any length: a last partial block is enciphered as if completed by zero
// bytes, and both sides keep the last full ciphertext block as the next vector.
#include <cstring>

#include "tarn/lib/aes.h"

void tarn_aes_cbc_encrypt(const tarn_aes_key* record, uint8_t iv[16], const uint8_t* in, uint32_t length,
                          uint8_t* out) {
  if (length == 0) return;
  const uint8_t* vector = iv;
  uint32_t done = 0;
  for (; length - done >= 16; done += 16) {
    for (int i = 0; i < 16; ++i) out[done + i] = static_cast<uint8_t>(in[done + i] ^ vector[i]);
    tarn_aes_encrypt_block(out + done, out + done, record);
    vector = out + done;
  }
  const uint32_t rest = length - done;
  if (rest > 0) {
    uint8_t block[16];
    for (uint32_t i = 0; i < 16; ++i) block[i] = i < rest ? static_cast<uint8_t>(in[done + i] ^ vector[i]) : vector[i];
    tarn_aes_encrypt_block(block, out + done, record);
    vector = out + done;
  }
  std::memmove(iv, vector, 16);
}

void tarn_aes_cbc_decrypt(const tarn_aes_key* record, uint8_t iv[16], const uint8_t* in, uint32_t length,
                          uint8_t* out) {
  if (length == 0) return;
  const uint8_t* vector = iv;
  uint32_t done = 0;
  for (; length - done >= 16; done += 16) {
    tarn_aes_decrypt_block(in + done, out + done, record);
    for (int i = 0; i < 16; ++i) out[done + i] ^= vector[i];
    vector = in + done;
  }
  const uint32_t rest = length - done;
  if (rest > 0) {
    uint8_t block[16];
    tarn_aes_decrypt_block(in + done, block, record);
    for (uint32_t i = 0; i < rest; ++i) out[done + i] = static_cast<uint8_t>(block[i] ^ vector[i]);
    vector = in + done;
  }
  std::memmove(iv, vector, 16);
}
