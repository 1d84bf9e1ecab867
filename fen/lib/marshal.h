// Big-endian numbers and length-prefixed byte strings at an offset of a message buffer. Each
// operation returns the offset after what it read or wrote, or a negative code, so calls chain.
#pragma once

#include <cstdint>

int32_t fen_binary_push_u32(unsigned char* buffer, int32_t offset, int32_t size, uint32_t value);
int32_t fen_binary_pop_u8(const unsigned char* data, int32_t size, int32_t offset, uint8_t* value);
int32_t fen_binary_pop_u32(const unsigned char* data, int32_t size, int32_t offset, uint32_t* value);
// The header size (1, 5 or 9), -46 when the header runs past the available bytes, -26 for 255.
int32_t fen_binary_pop_length(const unsigned char* data, int32_t available, uint32_t* high, uint32_t* low);
// Copies the string into out and sets *capacity to its length.
int32_t fen_binary_pop_bytes(const unsigned char* data, int32_t size, int32_t offset, unsigned char* out,
                             int32_t* capacity);
