// The operations both cipher suites share: set-up and release of the suite context, the work
// buffer, per-connection states, the enciphered size, and the two descriptors.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "tarn/lib/suite.h"
#include "tarn/lib/tarn.h"
#include "tarn/lib/tarn_constants.h"

namespace {

// Sets up, serves and releases the context and connection states that both cipher suites work on,
// and gives each suite its table of operations. Init has to succeed before the other operations
// use a context, and free ends its life. Whether the context holds a parameter block decides its
// side: with one, its hello carries those Diffie-Hellman parameters; without one, it loads them
// from the peer's hello. The smallest modulus size is process-wide and is read while such a peer's
// hello is accepted.
uint32_t g_min_modulus_bits = tarn_constants::kDefaultMinModulusBits;

tarn_suite_context* Context(void* suite_context) { return static_cast<tarn_suite_context*>(suite_context); }

}  // namespace

void tarn_set_min_modulus_bits(uint32_t bits) { g_min_modulus_bits = bits; }
uint32_t tarn_min_modulus_bits() { return g_min_modulus_bits; }

int tarn_suite_init(uint32_t work_size, uint32_t key_length, void* suite_context, const uint8_t* params,
                    uint32_t params_length) {
  tarn_suite_context* s = Context(suite_context);
  std::memset(s, 0, sizeof *s);
  tarn_dh_free(&s->dh);
  if (key_length != 16 && key_length != 24 && key_length != 32) return 0;
  s->key_length = key_length;
  // aligned_alloc wants a multiple of the alignment: 100 becomes 112, and 0 becomes 16 so that a
  // null result can only mean failure. work_size keeps the size asked for.
  const size_t rounded = (static_cast<size_t>(work_size) + 15) / 16 * 16;
  s->work = static_cast<uint8_t*>(std::aligned_alloc(16, rounded == 0 ? 16 : rounded));
  if (s->work == nullptr) return 0;
  s->work_size = work_size;
  if (params != nullptr) {
    const int32_t used = tarn_dh_load_params(&s->dh, params, params_length);
    if (used <= 0 || !tarn_dh_generate_key(&s->dh, &s->own_public, &s->own_private)) {
      tarn_suite_free(s);
      return 0;
    }
    s->params = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(used)));
    if (s->params == nullptr) {
      tarn_suite_free(s);
      return 0;
    }
    // Only the bytes the loader consumed are kept: the hello sends this copy whole, and suite 2
    // puts its vector right after it.
    std::memcpy(s->params, params, static_cast<size_t>(used));
    s->params_length = static_cast<uint32_t>(used);
  }
  return 1;
}

uint8_t* tarn_suite_work_buffer(void* suite_context) { return Context(suite_context)->work; }
uint32_t tarn_suite_work_size(void* suite_context) { return Context(suite_context)->work_size; }
uint32_t tarn_suite_key_length(void* suite_context) { return Context(suite_context)->key_length; }

int tarn_suite_state_init(void* suite_context, void* state) {
  std::memset(state, 0, sizeof(tarn_cipher_state));
  return 1;
}

// Key records hold secrets: wipe them with the connection's slot.
void tarn_suite_state_free(void* suite_context, void* state) { OPENSSL_cleanse(state, sizeof(tarn_cipher_state)); }

void tarn_suite_free(void* suite_context) {
  tarn_suite_context* s = Context(suite_context);
  std::free(s->params);
  std::free(s->work);
  tarn_dh_free(&s->dh);
  // The wipe also nulls params and work, so a repeated call does not free them twice.
  OPENSSL_cleanse(s, sizeof *s);
  tarn_dh_free(&s->dh);
}

uint32_t tarn_suite_enciphered_size(void* suite_context, void* state, uint8_t* destination, uint32_t length) {
  // Has to agree with Encipher's padded + 1: 16 gives 17, 17 gives 33, and 0 wraps round to 1, the
  // pad byte alone.
  return ((length - 1) & ~15u) + 17;
}

const tarn_suite tarn_suite_dh_aes = {
    sizeof(tarn_suite_context), sizeof(tarn_cipher_state), tarn_suite_init,
    tarn_suite_work_buffer,     tarn_suite_work_size,      tarn_suite_key_length,
    tarn_suite_state_init,      tarn_suite1_build_hello,   tarn_suite1_accept_hello,
    tarn_suite_enciphered_size, tarn_suite1_encipher,      tarn_suite1_decipher,
    tarn_suite_state_free,      tarn_suite_free,
};

const tarn_suite tarn_suite_dh_aes_iv = {
    sizeof(tarn_suite_context), sizeof(tarn_cipher_state), tarn_suite_init,
    tarn_suite_work_buffer,     tarn_suite_work_size,      tarn_suite_key_length,
    tarn_suite_state_init,      tarn_suite2_build_hello,   tarn_suite2_accept_hello,
    tarn_suite_enciphered_size, tarn_suite2_encipher,      tarn_suite2_decipher,
    tarn_suite_state_free,      tarn_suite_free,
};
