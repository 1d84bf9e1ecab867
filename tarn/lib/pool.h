// Fixed-capacity pools of equal-sized elements addressed by index, and byte buffers with read and
// write positions. All memory is reserved at creation; taking and giving back never allocate.
#pragma once

#include <cstddef>
#include <cstdint>

using tarn_copy_hook = void* (*)(void* destination, const void* source, size_t count);
using tarn_finalizer = void (*)(void* element);

// Elements sit on one of two doubly linked lists (used, free) that share the next and previous
// arrays; the index equal to the capacity means none.
struct tarn_pool {
  uint32_t capacity;
  uint32_t element_size;
  uint32_t used_count;
  uint32_t used_head;
  uint32_t free_head;
  tarn_copy_hook copy;
  tarn_finalizer finalizer;
  uint8_t* in_use;
  uint32_t* next;
  uint32_t* previous;
  uint8_t* storage;
};

struct tarn_pool_iter {
  const tarn_pool* pool;
  uint32_t current;
};

tarn_pool tarn_pool_create(uint32_t element_size, uint32_t capacity);
bool tarn_pool_is_created(const tarn_pool* pool);
void tarn_pool_reset(tarn_pool* pool);
void* tarn_pool_alloc(tarn_pool* pool);
void* tarn_pool_alloc_copy(tarn_pool* pool, const void* element_template);
void tarn_pool_free(tarn_pool* pool, uint32_t index);
void tarn_pool_set_finalizer(tarn_pool* pool, tarn_finalizer finalizer);
void tarn_pool_clear(tarn_pool* pool);
void tarn_pool_destroy(tarn_pool* pool);

// The index of an element from its address, or the capacity when the address is not an element.
uint32_t tarn_pool_index_of(const tarn_pool* pool, const void* element);
bool tarn_pool_is_used(const tarn_pool* pool, uint32_t index);
void* tarn_pool_element(const tarn_pool* pool, uint32_t index);

// Walks the used list, most recently taken first. The walk moves on before it hands an element
// out, so the caller may give that element back. It ends early when it meets an element that is
// no longer in use (a callback gave back more than the element in hand).
tarn_pool_iter tarn_pool_begin(const tarn_pool* pool);
bool tarn_pool_has_next(const tarn_pool_iter* iter);
void* tarn_pool_next(tarn_pool_iter* iter);

struct tarn_buffer {
  uint8_t* start;
  uint8_t* read;
  uint8_t* write;
  uint32_t capacity;
};

uint8_t* tarn_buffer_init(tarn_buffer* buffer, uint32_t capacity);
void tarn_buffer_free(tarn_buffer* buffer);
void tarn_buffer_compact(tarn_buffer* buffer);
void tarn_buffer_reset(tarn_buffer* buffer);

inline uint32_t tarn_buffer_held(const tarn_buffer* buffer) {
  return static_cast<uint32_t>(buffer->write - buffer->read);
}
inline uint32_t tarn_buffer_room(const tarn_buffer* buffer) {
  return static_cast<uint32_t>(buffer->start + buffer->capacity - buffer->write);
}
