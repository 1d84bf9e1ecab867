// Rijndael (AES, FIPS 197) as table-driven rounds, and over them the interface of the AES candidate
// submissions: a key instance made from hexadecimal key text, a cipher instance holding a mode and
// an initial vector, and block calls measured in bits.
#pragma once

#include <cstdint>

inline constexpr int RIJNDAEL_BLOCK_SIZE = 16;
inline constexpr int RIJNDAEL_BLOCK_BITS = 128;
inline constexpr int RIJNDAEL_MAX_ROUND_KEYS = 60;
inline constexpr int RIJNDAEL_MAX_KEY_MATERIAL = 64;

inline constexpr std::uint8_t RIJNDAEL_DIR_ENCRYPT = 0;
inline constexpr std::uint8_t RIJNDAEL_DIR_DECRYPT = 1;

inline constexpr std::uint8_t RIJNDAEL_MODE_ECB = 1;
inline constexpr std::uint8_t RIJNDAEL_MODE_CBC = 2;
inline constexpr std::uint8_t RIJNDAEL_MODE_CFB1 = 3;

// Results of the instance interface besides 1 (success) and the bit counts of the block calls.
inline constexpr int RIJNDAEL_BAD_KEY_DIR = -1;
inline constexpr int RIJNDAEL_BAD_KEY_MAT = -2;
inline constexpr int RIJNDAEL_BAD_KEY_INSTANCE = -3;
inline constexpr int RIJNDAEL_BAD_CIPHER_MODE = -4;
inline constexpr int RIJNDAEL_BAD_CIPHER_STATE = -5;
inline constexpr int RIJNDAEL_BAD_CIPHER_INSTANCE = -7;

struct rijndael_key_instance {
  std::uint8_t direction;  // RIJNDAEL_DIR_ENCRYPT or RIJNDAEL_DIR_DECRYPT
  std::int32_t key_bits;   // 128, 192 or 256
  char key_material[RIJNDAEL_MAX_KEY_MATERIAL + 1];
  std::int32_t rounds;                                    // 10, 12 or 14
  std::uint32_t round_keys[RIJNDAEL_MAX_ROUND_KEYS];      // schedule of the direction
  std::uint32_t enc_round_keys[RIJNDAEL_MAX_ROUND_KEYS];  // always the encryption schedule (CFB1)
};

struct rijndael_cipher_instance {
  std::uint8_t mode;
  std::uint8_t iv[RIJNDAEL_BLOCK_SIZE];
};

// Key expansion into round_keys (room for 60 words); returns the round count, or 0 when key_bits
// is not 128, 192 or 256 (nothing written).
int rijndael_key_setup_enc(std::uint32_t* round_keys, const std::uint8_t* key, int key_bits);
// The decryption schedule of the equivalent inverse cipher (round keys reversed, InvMixColumns on
// all but the first and the last).
int rijndael_key_setup_dec(std::uint32_t* round_keys, const std::uint8_t* key, int key_bits);

void rijndael_encrypt(const std::uint32_t* round_keys, int rounds, const std::uint8_t in[16],
                      std::uint8_t out[16]);
void rijndael_decrypt(const std::uint32_t* round_keys, int rounds, const std::uint8_t in[16],
                      std::uint8_t out[16]);

// 1, or RIJNDAEL_BAD_KEY_INSTANCE without an instance, RIJNDAEL_BAD_KEY_DIR for a direction other
// than 0 or 1, RIJNDAEL_BAD_KEY_MAT for a bit count other than 128/192/256 or when one of the first
// key_bits / 4 characters of the material (a missing material included) is not a hexadecimal digit.
int rijndael_make_key(rijndael_key_instance* key, int direction, int key_bits, const char* key_material);

// 1, or RIJNDAEL_BAD_CIPHER_MODE for a mode other than ECB, CBC or CFB1 (or without an instance),
// RIJNDAEL_BAD_CIPHER_INSTANCE when one of the first 32 characters of the vector text is not a
// hexadecimal digit. Without a text the vector is 16 zero bytes.
int rijndael_cipher_init(rijndael_cipher_instance* cipher, int mode, const char* iv_text);

// Process floor(input_bits / 128) whole blocks and return 128 times their count; 0 without input or
// output or for a bit count below 1; RIJNDAEL_BAD_CIPHER_STATE without an instance, for a key that
// was not made, or a key of the wrong direction (decryption in ECB and CBC needs a decryption key;
// CFB1 runs either way on the encryption schedule, but encrypting needs an encryption key);
// RIJNDAEL_BAD_CIPHER_MODE for an instance that holds no valid mode. Encrypting leaves the vector
// unchanged; decrypting in CBC leaves the last ciphertext block in it.
int rijndael_block_encrypt(rijndael_cipher_instance* cipher, const rijndael_key_instance* key,
                           const std::uint8_t* input, int input_bits, std::uint8_t* output);
int rijndael_block_decrypt(rijndael_cipher_instance* cipher, const rijndael_key_instance* key,
                           const std::uint8_t* input, int input_bits, std::uint8_t* output);
