// Enciphered record bodies: AES-CBC of the body completed by zero bytes to whole blocks, then one
// byte with the pad count. Suite 1 chains the vectors across records; suite 2 starts each record
// from the vector of the hello.
#include <cstring>

#include "tarn/lib/suite.h"

namespace {

int Encipher(tarn_cipher_state* state, const uint8_t* plain, uint32_t length, uint8_t* out, uint32_t* out_length,
             bool chained) {
  const uint32_t padded = (length + 15) & ~15u;
  if (*out_length < padded + 1) return 0;
  if (chained) {
    tarn_aes_cbc_encrypt(&state->encrypt_key, state->send_iv, plain, length, out);
  } else {
    uint8_t iv[16];
    std::memcpy(iv, state->send_iv, sizeof iv);
    tarn_aes_cbc_encrypt(&state->encrypt_key, iv, plain, length, out);
  }
  out[padded] = static_cast<uint8_t>(padded - length);
  *out_length = padded + 1;
  return 1;
}

// A body is whole blocks and the pad byte; any other length is refused so that nothing past the
// body is read.
int Decipher(tarn_cipher_state* state, const uint8_t* body, uint32_t length, uint8_t* out, uint32_t* out_length,
             bool chained) {
  if (length < 17 || (length - 1) % 16 != 0) return 0;
  const uint32_t plain = length - 1 - (body[length - 1] & 15u);
  if (plain > *out_length) return 0;
  if (chained) {
    tarn_aes_cbc_decrypt(&state->decrypt_key, state->receive_iv, body, plain, out);
  } else {
    uint8_t iv[16];
    std::memcpy(iv, state->receive_iv, sizeof iv);
    tarn_aes_cbc_decrypt(&state->decrypt_key, iv, body, plain, out);
  }
  *out_length = plain;
  return 1;
}

tarn_cipher_state* State(void* state) { return static_cast<tarn_cipher_state*>(state); }

}  // namespace

int tarn_suite1_encipher(void* suite_context, void* state, const uint8_t* plain, uint32_t length, uint8_t* out,
                         uint32_t* out_length) {
  return Encipher(State(state), plain, length, out, out_length, true);
}

int tarn_suite2_encipher(void* suite_context, void* state, const uint8_t* plain, uint32_t length, uint8_t* out,
                         uint32_t* out_length) {
  return Encipher(State(state), plain, length, out, out_length, false);
}

int tarn_suite1_decipher(void* suite_context, void* state, const uint8_t* body, uint32_t length, uint8_t* out,
                         uint32_t* out_length) {
  return Decipher(State(state), body, length, out, out_length, true);
}

int tarn_suite2_decipher(void* suite_context, void* state, const uint8_t* body, uint32_t length, uint8_t* out,
                         uint32_t* out_length) {
  return Decipher(State(state), body, length, out, out_length, false);
}
