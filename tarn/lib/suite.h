// Cipher suites: the descriptor of operations, the suite context of a Tarn context and the cipher
// state of a connection.
#pragma once

#include <cstdint>

#include "tarn/lib/aes.h"
#include "tarn/lib/dh.h"
#include "tarn/lib/tarn.h"

// Lets a connection run its handshake and encryption through a table of function pointers, without
// knowing which suite is behind it. Each operation gets the suite context as an untyped pointer,
// and the per-connection ones get a cipher state as well; context_size and state_size let a caller
// reserve memory for both without knowing their types. The tarn_suite functions with no number fit
// the general entries, while the hello, encipher and decipher entries have one version for each
// suite. Since state_free also takes the suite context, states must be released before free is
// called on that context.
struct tarn_suite {
  uint32_t context_size;
  uint32_t state_size;
  int (*init)(uint32_t work_size, uint32_t key_length, void* suite_context, const uint8_t* params,
              uint32_t params_length);
  uint8_t* (*work_buffer)(void* suite_context);
  uint32_t (*work_size)(void* suite_context);
  uint32_t (*key_length)(void* suite_context);
  int (*state_init)(void* suite_context, void* state);
  int (*build_hello)(void* suite_context, void* state, uint8_t* out, uint32_t* length);
  uint32_t (*accept_hello)(void* suite_context, void* state, const uint8_t* payload, uint32_t length);
  uint32_t (*enciphered_size)(void* suite_context, void* state, uint8_t* destination, uint32_t length);
  int (*encipher)(void* suite_context, void* state, const uint8_t* plain, uint32_t length, uint8_t* out,
                  uint32_t* out_length);
  int (*decipher)(void* suite_context, void* state, const uint8_t* body, uint32_t length, uint8_t* out,
                  uint32_t* out_length);
  void (*state_free)(void* suite_context, void* state);
  void (*free)(void* suite_context);
};

// Holds what the connections of one context share: the parameters, the work buffer and this side's
// key pair. What belongs to a single connection is in tarn_cipher_state instead.
struct tarn_suite_context {
  uint32_t key_length;
  uint8_t* params;          // owned copy of the parameter block, or null on a client context
  uint32_t params_length;
  uint8_t* work;            // aligned to 16
  uint32_t work_size;
  // The pair is kept here and not in the cipher state, so it lives as long as the suite context
  // and not just for one connection.
  tarn_bytes own_private;
  tarn_bytes own_public;
  tarn_dh dh;
};

// Each direction has its own vector and expanded key, so sending does not disturb what receiving
// needs. AES can use different key schedules for enciphering and deciphering.
struct tarn_cipher_state {
  // Sixteen bytes is the AES block size, whatever the key length.
  uint8_t send_iv[16];
  uint8_t receive_iv[16];
  tarn_aes_key encrypt_key;
  tarn_aes_key decrypt_key;
};

// Has the same signature as the init entry of tarn_suite, so it can be stored there without a
// cast. The same goes for the functions below and their entries.
int tarn_suite_init(uint32_t work_size, uint32_t key_length, void* suite_context, const uint8_t* params,
                    uint32_t params_length);
uint8_t* tarn_suite_work_buffer(void* suite_context);
uint32_t tarn_suite_work_size(void* suite_context);
uint32_t tarn_suite_key_length(void* suite_context);
int tarn_suite_state_init(void* suite_context, void* state);
void tarn_suite_state_free(void* suite_context, void* state);
void tarn_suite_free(void* suite_context);
uint32_t tarn_suite_enciphered_size(void* suite_context, void* state, uint8_t* destination, uint32_t length);

// The versions for the two suites have identical signatures, so the compiler does not notice a
// descriptor that mixes them.
int tarn_suite1_build_hello(void* suite_context, void* state, uint8_t* out, uint32_t* length);
int tarn_suite2_build_hello(void* suite_context, void* state, uint8_t* out, uint32_t* length);
uint32_t tarn_suite1_accept_hello(void* suite_context, void* state, const uint8_t* payload, uint32_t length);
uint32_t tarn_suite2_accept_hello(void* suite_context, void* state, const uint8_t* payload, uint32_t length);
// The result length comes back through out_length, apart from the returned int, and the input is
// const, so the output goes to out.
int tarn_suite1_encipher(void* suite_context, void* state, const uint8_t* plain, uint32_t length, uint8_t* out,
                         uint32_t* out_length);
int tarn_suite2_encipher(void* suite_context, void* state, const uint8_t* plain, uint32_t length, uint8_t* out,
                         uint32_t* out_length);
int tarn_suite1_decipher(void* suite_context, void* state, const uint8_t* body, uint32_t length, uint8_t* out,
                         uint32_t* out_length);
int tarn_suite2_decipher(void* suite_context, void* state, const uint8_t* body, uint32_t length, uint8_t* out,
                         uint32_t* out_length);
