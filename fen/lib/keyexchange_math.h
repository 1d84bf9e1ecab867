// The computations of fen's Diffie-Hellman key exchange that need no connection: private exponents,
// modular powers on hexadecimal texts, the checks of what a peer sends, and the key bytes taken from
// the shared secret. The exchange steps in the I/O pass call these; none of them sets the library's
// last error, the steps do.
//
// Numbers travel as hexadecimal texts and are computed with OpenSSL's big numbers, a fresh context
// per computation. Results are OpenSSL's hexadecimal output: upper-case, no leading zero bytes.
#pragma once

// Sizes, with the terminating NUL, of the texts a connection keeps.
inline constexpr int FEN_KEYEX_GENERATOR_SIZE = 16;
inline constexpr int FEN_KEYEX_PRIVATE_SIZE = 128;
inline constexpr int FEN_KEYEX_VALUE_SIZE = 512;  // modulus, own and peer public value
inline constexpr int FEN_KEYEX_RESULT_SIZE = 1024;
inline constexpr int FEN_KEYEX_KEY_SIZE = 64;  // send key and receive key
inline constexpr int FEN_KEYEX_PRIVATE_DIGITS = 40;

// A fresh 160-bit private exponent: bytes of the operating system's random source hashed with
// SHA-0, written as 40 lower-case hexadecimal digits and cut to size - 1 characters. 0, or -1 when
// the random source fails (the text is then empty).
int keyex_private_exponent_hex(char* text, int size);

// result = base ^ exponent mod modulus. 0; -19 when a text is empty or holds a character that is
// not a hexadecimal digit, or the modulus is zero; -46 when the result does not fit into
// result_size - 1 characters; -7 when the big-number library fails. On failure the result text is
// empty (when result_size >= 1). The numbers are cleared before they are freed.
int keyex_modexp_hex(const char* base, const char* modulus, const char* exponent, char* result,
                     int result_size);

// A received modulus: 0, or -19 when it is not a hexadecimal text or is below 4 (no value could
// pass keyex_check_value_hex); -7 when the big-number library fails.
int keyex_check_modulus_hex(const char* modulus);

// A received generator or public value against the modulus it is to be used with: 0, or -19 when
// either is not a hexadecimal text, the modulus is refused, or the value is 0, 1, p - 1 or not
// below p (values that leave the shared secret predictable); -7 when the big-number library fails.
int keyex_check_value_hex(const char* value, const char* modulus);

// Copies min(length, field_size - 1) bytes of a received text into a field and terminates it.
// Returns the count copied, so a caller that may not cut compares it with length; -6 for a missing
// field or text, a field_size below 1 or a negative length (the field is untouched).
int keyex_copy_text(char* field, int field_size, const void* bytes, int length);

// One key from the shared secret's text: all key_size bytes are cleared, then the first
// min(key_length, key_size) bytes are read two digits per byte from the start of the text (an odd
// last digit gives a high nibble, "0x" is skipped, a text below two characters sets nothing).
// Returns the count of key bytes taken from the text.
int keyex_key_from_hex(unsigned char* key, int key_size, int key_length, const char* secret_hex);
