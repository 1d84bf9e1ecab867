// The hello of both suites: this side's public value (a server adds its parameters and, in suite
// 2, the initial vector), and the peer's hello that sets the connection's keys and vectors.
#include <openssl/crypto.h>

#include <cstring>

#include "tarn/lib/os.h"
#include "tarn/lib/suite.h"
#include "tarn/lib/tarn.h"

namespace {

constexpr uint32_t kIvBytes = 16;

int BuildHello(tarn_suite_context* s, tarn_cipher_state* state, uint8_t* out, uint32_t* length, bool with_iv) {
  const uint32_t public_length = s->own_public.length;
  const bool sends_iv = with_iv && s->params != nullptr;
  const uint32_t need = 1 + public_length + s->params_length + (sends_iv ? kIvBytes : 0);
  if (public_length == 0 || *length < need) return 0;
  uint8_t* p = out;
  *p++ = static_cast<uint8_t>(public_length - 1);
  std::memcpy(p, s->own_public.data, public_length);
  p += public_length;
  if (s->params != nullptr) {
    std::memcpy(p, s->params, s->params_length);
    p += s->params_length;
  }
  if (sends_iv) {
    // The vector comes from the kernel's random source: an initial vector must not be predictable.
    if (!tarn_random_bytes(state->send_iv, kIvBytes)) return 0;
    std::memcpy(state->receive_iv, state->send_iv, kIvBytes);
    std::memcpy(p, state->send_iv, kIvBytes);
  }
  *length = need;
  return 1;
}

void SetKeys(tarn_suite_context* s, tarn_cipher_state* state, const tarn_bytes& secret) {
  // A secret shorter than the key leaves the rest of the key zero on both sides.
  uint8_t key[32] = {};
  std::memcpy(key, secret.data, secret.length < s->key_length ? secret.length : s->key_length);
  tarn_aes_set_encrypt_key(key, s->key_length, &state->encrypt_key);
  tarn_aes_set_decrypt_key(key, s->key_length, &state->decrypt_key);
  OPENSSL_cleanse(key, sizeof key);
}

uint32_t AcceptHello(tarn_suite_context* s, tarn_cipher_state* state, const uint8_t* payload, uint32_t length,
                     bool with_iv) {
  if (length == 0) return 0;
  tarn_bytes peer;
  peer.length = uint32_t{payload[0]} + 1;
  if (length < 1 + peer.length) return 0;
  std::memcpy(peer.data, payload + 1, peer.length);
  uint32_t used = 1 + peer.length;
  if (s->params == nullptr) {
    tarn_dh_free(&s->dh);
    const int32_t block = tarn_dh_load_params(&s->dh, payload + used, length - used);
    if (block <= 0) return 0;
    // A small or even modulus gives no secrecy; such a server is refused.
    if (!tarn_dh_modulus_acceptable(&s->dh, tarn_min_modulus_bits())) return 0;
    if (!tarn_dh_generate_key(&s->dh, &s->own_public, &s->own_private)) return 0;
    used += static_cast<uint32_t>(block);
    if (with_iv) {
      if (length - used < kIvBytes) return 0;
      std::memcpy(state->send_iv, payload + used, kIvBytes);
      std::memcpy(state->receive_iv, payload + used, kIvBytes);
      used += kIvBytes;
    }
  }
  tarn_bytes secret;
  if (!tarn_dh_compute_secret(&s->dh, &peer, &s->own_private, &secret)) return 0;
  if (!with_iv) {
    std::memset(state->send_iv, 0, kIvBytes);
    std::memset(state->receive_iv, 0, kIvBytes);
  }
  SetKeys(s, state, secret);
  OPENSSL_cleanse(&secret, sizeof secret);
  return used;
}

}  // namespace

int tarn_suite1_build_hello(void* suite_context, void* state, uint8_t* out, uint32_t* length) {
  return BuildHello(static_cast<tarn_suite_context*>(suite_context), static_cast<tarn_cipher_state*>(state), out,
                    length, false);
}

int tarn_suite2_build_hello(void* suite_context, void* state, uint8_t* out, uint32_t* length) {
  return BuildHello(static_cast<tarn_suite_context*>(suite_context), static_cast<tarn_cipher_state*>(state), out,
                    length, true);
}

uint32_t tarn_suite1_accept_hello(void* suite_context, void* state, const uint8_t* payload, uint32_t length) {
  return AcceptHello(static_cast<tarn_suite_context*>(suite_context), static_cast<tarn_cipher_state*>(state),
                     payload, length, false);
}

uint32_t tarn_suite2_accept_hello(void* suite_context, void* state, const uint8_t* payload, uint32_t length) {
  return AcceptHello(static_cast<tarn_suite_context*>(suite_context), static_cast<tarn_cipher_state*>(state),
                     payload, length, true);
}
