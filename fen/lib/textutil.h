// Hexadecimal conversion, the log's hex dump, address texts and a bounded string copy.
#pragma once

#include <cstddef>
#include <cstdint>

void fen_hex_to_bytes(unsigned char* bytes, int32_t max_count, const char* text);
int fen_hex_digit_value(int ch);
int fen_isxdigit(int ch);
void fen_dump_hex(const unsigned char* bytes, int32_t count);
char* fen_ipv4_to_string(const unsigned char* address, uint32_t length, char* buffer, size_t size);
char* fen_ipv6_to_string(const unsigned char* address, uint32_t length, char* buffer, size_t size);
// 1 when the source was cut, else 0; the destination is always terminated.
int fen_strcpy_bounded(char* destination, size_t size, const char* source);
