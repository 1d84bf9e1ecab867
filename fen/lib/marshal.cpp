// Marshalling. Lengths from the wire are compared in 64 bits, so a hostile header can never turn
// into a short count or a copy past the data.
#include "fen/lib/marshal.h"

#include <cstring>

#include "fen/lib/error.h"

namespace {

// Reads and writes big-endian numbers and length-prefixed strings in a caller's buffer, testing
// the bounds before a byte is touched. fen_binary_pop_bytes rests on fen_binary_pop_length, which
// splits the length into a high and a low 32-bit half. Success records FEN_OK as the last error,
// except in fen_binary_pop_length, which then leaves it as it was.
uint32_t read_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

}  // namespace

int32_t fen_binary_push_u32(unsigned char* buffer, int32_t offset, int32_t size, uint32_t value) {
  // Offset 4 in a buffer of 8 just fits, offset 5 does not; the 64-bit sum cannot wrap for an
  // offset near the 32-bit maximum.
  if (offset < 0 || static_cast<int64_t>(offset) + 4 > size) return fen_set_last_error(FEN_ENOROOM);
  buffer[offset] = static_cast<unsigned char>(value >> 24);
  buffer[offset + 1] = static_cast<unsigned char>(value >> 16);
  buffer[offset + 2] = static_cast<unsigned char>(value >> 8);
  buffer[offset + 3] = static_cast<unsigned char>(value);
  fen_set_last_error(FEN_OK);
  return offset + 4;
}

int32_t fen_binary_pop_u8(const unsigned char* data, int32_t size, int32_t offset, uint8_t* value) {
  if (offset < 0 || offset >= size) return fen_set_last_error(FEN_ENOROOM);
  *value = data[offset];
  fen_set_last_error(FEN_OK);
  return offset + 1;
}

int32_t fen_binary_pop_u32(const unsigned char* data, int32_t size, int32_t offset, uint32_t* value) {
  // A size below 4 makes the right side negative, so no offset passes.
  if (offset < 0 || static_cast<int64_t>(offset) > static_cast<int64_t>(size) - 4) {
    return fen_set_last_error(FEN_ENOROOM);
  }
  *value = read_u32(data + offset);
  fen_set_last_error(FEN_OK);
  return offset + 4;
}

int32_t fen_binary_pop_length(const unsigned char* data, int32_t available, uint32_t* high, uint32_t* low) {
  if (available < 1) return fen_set_last_error(FEN_ESHORT);
  unsigned char first = data[0];
  // A first byte below 253 is the length itself; 253 announces four length bytes and 254 eight.
  if (first < 253) {
    *high = 0;
    *low = first;
    return 1;
  }
  if (first == 255) {
    *high = 0;
    *low = 0;
    return fen_set_last_error(FEN_EUNSUPPORTED);
  }
  int32_t header = first == 253 ? 5 : 9;
  if (available < header) return fen_set_last_error(FEN_ESHORT);
  if (header == 5) {
    *high = 0;
    *low = read_u32(data + 1);
  } else {
    *high = read_u32(data + 1);
    *low = read_u32(data + 5);
  }
  return header;
}

int32_t fen_binary_pop_bytes(const unsigned char* data, int32_t size, int32_t offset, unsigned char* out,
                             int32_t* capacity) {
  // An offset equal to size passes here and is refused as short by fen_binary_pop_length, which
  // then sees 0 available bytes.
  if (offset < 0 || offset > size) return fen_set_last_error(FEN_ESHORT);
  int32_t remaining = size - offset;
  uint32_t high = 0;
  uint32_t low = 0;
  int32_t header = fen_binary_pop_length(data + offset, remaining, &high, &low);
  // fen_binary_pop_length has already recorded the error.
  if (header < 0) return header;
  if (high != 0) return fen_set_last_error(FEN_EUNSUPPORTED);
  // With 5 bytes remaining, a one-byte header and a length of 5 need 6 and are refused. Past this
  // test the length fits into an int32_t, which the casts below rely on.
  if (static_cast<int64_t>(header) + low > remaining) return fen_set_last_error(FEN_ESHORT);
  // On entry *capacity is the room in out; it is replaced by the length only after the copy.
  if (static_cast<int64_t>(low) > *capacity) return fen_set_last_error(FEN_ENOROOM);
  std::memcpy(out, data + offset + header, low);
  *capacity = static_cast<int32_t>(low);
  fen_set_last_error(FEN_OK);
  return offset + header + static_cast<int32_t>(low);
}
