// Run-time helpers with the semantics the installer's code relies on.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

// Blanks, an optional sign, the leading digits; saturates at INT_MIN / INT_MAX (outside input).
int crt_atoi(const char* text) noexcept;

// The classic per-thread generator: state seeded 1, state = state * 214013 + 2531011, result
// (state >> 16) & 0x7FFF.
#define CRT_RAND_MAX 32767
int crt_rand() noexcept;
void crt_srand(unsigned int seed) noexcept;

// a * b / c on a 64-bit product, halves rounded away from zero; -1 for c == 0 or a result
// outside 32 bits.
int MulDiv(int number, int numerator, int denominator) noexcept;

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

// Windows-shaped path parts: "C:", "\dir\", "name", ".ext"; any output may be null. Parts longer
// than their buffer are cut.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) noexcept;
// The reverse, into a buffer of _MAX_PATH bytes.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) noexcept;

// Comparisons folding ASCII letters only.
int _mbsicmp(const unsigned char* a, const unsigned char* b) noexcept;
int _mbsnbicmp(const unsigned char* a, const unsigned char* b, std::size_t bytes) noexcept;

// Steps over one UTF-8 sequence; a malformed byte is one character. CharNextA stays on the
// terminator; CharPrevA stays on start.
LPSTR CharNextA(LPCSTR current) noexcept;
LPSTR CharPrevA(LPCSTR start, LPCSTR current) noexcept;
