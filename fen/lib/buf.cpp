// Byte buffers.
#include "fen/lib/buf.h"

#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/error.h"

// Keeps a byte queue inside one element of an array pool, whose element size becomes the capacity.
// Held bytes lie from start up to end: pushing appends at end, shifting takes from start.
// fen_buf_init must come first, and fen_buf_free gives the element back to the pool.
int32_t fen_buf_init(fen_buf* buf, int32_t pool) {
  buf->start = 0;
  buf->end = 0;
  buf->pool = pool;
  buf->capacity = 0;
  buf->data = static_cast<unsigned char*>(fen_alloc_array_object(pool));
  if (buf->data == nullptr) return fen_get_last_error();
  int32_t size = fen_array_element_size(pool);
  if (size < 0) {
    fen_free_array_object(pool, buf->data);
    buf->data = nullptr;
    return fen_set_last_error(size);
  }
  buf->capacity = size;
  return fen_set_last_error(FEN_OK);
}

void fen_buf_free(fen_buf* buf) {
  // Null data marks a freed buffer, so freeing it again does nothing.
  if (buf == nullptr || buf->data == nullptr) return;
  buf->start = 0;
  buf->end = 0;
  fen_free_array_object(buf->pool, buf->data);
  buf->data = nullptr;
  fen_set_last_error(FEN_OK);
}

int32_t fen_buf_push(fen_buf* buf, const void* bytes, int32_t count) {
  if (count < 0) return fen_set_last_error(FEN_EINVAL);
  // Held bytes slide to the front only when the tail is too short. With capacity 16, start 10 and
  // end 14, pushing 6 moves 4 bytes down and ends at 10.
  if (buf->capacity - buf->end < count) {
    int32_t held = buf->end - buf->start;
    if (held > 0 && buf->start > 0) std::memmove(buf->data, buf->data + buf->start, static_cast<size_t>(held));
    buf->start = 0;
    buf->end = held;
    // Nothing is appended on this failure, but the held bytes may already have moved.
    if (buf->capacity - buf->end < count) return fen_set_last_error(FEN_ENOROOM);
  }
  if (count > 0) std::memcpy(buf->data + buf->end, bytes, static_cast<size_t>(count));
  buf->end += count;
  fen_set_last_error(FEN_OK);
  return count;
}

int32_t fen_buf_shift(fen_buf* buf, void* destination, int32_t count) {
  int32_t held = buf->end - buf->start;
  if (held == 0 || count <= 0) {
    fen_set_last_error(FEN_OK);
    return 0;
  }
  int32_t n = held < count ? held : count;
  // A null destination discards the bytes.
  if (destination != nullptr) std::memcpy(destination, buf->data + buf->start, static_cast<size_t>(n));
  buf->start += n;
  // Rewinding an empty buffer makes the whole capacity available without a move.
  if (buf->start == buf->end) {
    buf->start = 0;
    buf->end = 0;
  }
  fen_set_last_error(FEN_OK);
  return n;
}

int32_t fen_buf_space(const fen_buf* buf) {
  fen_set_last_error(FEN_OK);
  // Includes the consumed front, which a push can reclaim.
  return buf->capacity - buf->end + buf->start;
}

int32_t fen_buf_len(const fen_buf* buf) {
  fen_set_last_error(FEN_OK);
  return buf->end - buf->start;
}

// The pointer is into the buffer itself, so a later push, shift or free can make it stale.
void fen_buf_peek(const fen_buf* buf, unsigned char** front, int32_t* count) {
  if (front != nullptr) *front = buf->data + buf->start;
  if (count != nullptr) *count = buf->end - buf->start;
  fen_set_last_error(FEN_OK);
}
