// tarn_buffer: the receive and send stream buffers of a connection.
#include <cstdlib>
#include <cstring>

#include "tarn/lib/pool.h"

// Keeps the unread bytes of a stream between read and write in one heap block; init frees any
// earlier block, so the struct must start zeroed, and compacting moves unread bytes to the front
// to make room behind them.
uint8_t* tarn_buffer_init(tarn_buffer* buffer, uint32_t capacity) {
  if (buffer->start != nullptr) tarn_buffer_free(buffer);
  // A capacity of 0 still asks for one byte, so a null result means failure.
  auto* storage = static_cast<uint8_t*>(std::malloc(capacity == 0 ? 1 : capacity));
  if (storage == nullptr) return nullptr;
  buffer->start = buffer->read = buffer->write = storage;
  buffer->capacity = capacity;
  return storage;
}

void tarn_buffer_free(tarn_buffer* buffer) {
  std::free(buffer->start);
  *buffer = tarn_buffer{};
}

void tarn_buffer_compact(tarn_buffer* buffer) {
  if (buffer->read != buffer->write) std::memmove(buffer->start, buffer->read, tarn_buffer_held(buffer));
  buffer->write -= buffer->read - buffer->start;
  buffer->read = buffer->start;
}

void tarn_buffer_reset(tarn_buffer* buffer) { buffer->read = buffer->write = buffer->start; }
