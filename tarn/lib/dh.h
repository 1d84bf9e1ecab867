// Diffie-Hellman over big-endian binary numbers for the cipher suites' hello.
#pragma once

#include <openssl/bn.h>

#include <cstdint>

#include "tarn/lib/bn_memory.h"
#include "tarn/lib/tarn_constants.h"

struct tarn_bytes {
  uint32_t length;
  uint8_t data[tarn_constants::kByteRecordCapacity];
};

struct tarn_dh {
  tarn_bn p;
  tarn_bn g;
  BN_MONT_CTX* mont;
  tarn_bn mont_numbers[3];  // the words the Montgomery context keeps
};

// Bytes used (2 + Lp + Lg); 0 when the block is short; -1 when the numbers cannot be set up.
int32_t tarn_dh_load_params(tarn_dh* record, const uint8_t* block, uint32_t length);
int tarn_dh_set_params(tarn_dh* record, const uint8_t* p, uint32_t p_length, const uint8_t* g,
                       uint32_t g_length);
int tarn_dh_generate_key(tarn_dh* record, tarn_bytes* public_value, tarn_bytes* private_value);
// flags: 1 when y <= 1, 2 when y >= p - 1, 0 when 1 < y < p - 1.
int tarn_dh_check_public(tarn_dh* record, const tarn_bn* y, uint32_t* flags);
int tarn_dh_compute_secret(tarn_dh* record, const tarn_bytes* peer_public, const tarn_bytes* own_private,
                           tarn_bytes* secret);
// True when the modulus is odd and has at least min_bits bits.
bool tarn_dh_modulus_acceptable(const tarn_dh* record, uint32_t min_bits);
void tarn_dh_free(tarn_dh* record);
