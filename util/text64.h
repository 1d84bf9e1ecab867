// The 64-symbol text encoding of the scrambled settings values: three bytes give four symbols, the
// low six bits first; a last group of one or two bytes gives two or three symbols; no padding.
#pragma once

#include <cstddef>

#include "platform/base/base.h"

// Characters needed for n bytes, the NUL included.
size_t EncodedText64Length(size_t n);
// Bytes that n symbols give at most.
size_t DecodedText64Length(size_t n);

// Writes the symbols of the bytes and a NUL; answers the text length, or 0 when bytes or text is
// missing, count is 0, or EncodedText64Length(count) exceeds the capacity.
size_t EncodeText64(const BYTE* bytes, size_t count, char* text, size_t capacity);

// Decodes until the text ends or a character outside the alphabet; answers the bytes written, or 0
// when an argument is missing, the text is empty or its bytes would not fit the capacity.
size_t DecodeText64(const char* text, BYTE* bytes, size_t capacity);

// The index 0 to 63 of a symbol, or -1.
int DecodeText64Char(char c);
