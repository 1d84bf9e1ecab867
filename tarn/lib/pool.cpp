// tarn_pool: index-linked used and free lists over one block of storage.
#include "tarn/lib/pool.h"

#include <cstdlib>
#include <cstring>

namespace {

// Hands out and takes back equal-sized elements in constant time. Each index is on either the used
// or the free list, and both lists run through the same next and previous arrays, so taking or
// freeing an element only moves its index from one list head to the other. A pool must be created
// before use, and tarn_pool_is_created tells whether all its arrays were obtained. Iteration
// follows the used list and checks in_use, since a callback may free elements during the walk.
tarn_pool EmptyPool() {
  tarn_pool pool{};
  pool.copy = std::memcpy;
  return pool;
}

}  // namespace

tarn_pool tarn_pool_create(uint32_t element_size, uint32_t capacity) {
  tarn_pool pool = EmptyPool();
  if (capacity == 0 || element_size == 0) return pool;
  pool.storage = static_cast<uint8_t*>(std::calloc(capacity, element_size));
  // A failure here or below returns a partly built pool. Its capacity is still 0, so
  // tarn_pool_alloc gives null, and tarn_pool_destroy frees the arrays that were obtained.
  if (pool.storage == nullptr) return pool;
  pool.next = static_cast<uint32_t*>(std::calloc(capacity, sizeof(uint32_t)));
  if (pool.next == nullptr) return pool;
  pool.previous = static_cast<uint32_t*>(std::calloc(capacity, sizeof(uint32_t)));
  if (pool.previous == nullptr) return pool;
  pool.in_use = static_cast<uint8_t*>(std::malloc(capacity));
  if (pool.in_use == nullptr) return pool;
  pool.capacity = capacity;
  pool.element_size = element_size;
  tarn_pool_reset(&pool);
  return pool;
}

bool tarn_pool_is_created(const tarn_pool* pool) {
  return pool->in_use != nullptr && pool->next != nullptr && pool->previous != nullptr &&
         pool->storage != nullptr;
}

// Forgets all elements without running the finalizer; tarn_pool_clear runs it first.
void tarn_pool_reset(tarn_pool* pool) {
  const uint32_t none = pool->capacity;
  pool->used_head = none;
  pool->used_count = 0;
  pool->free_head = 0;
  // A pool of capacity 0 may have null arrays and has no element 0 to link.
  if (pool->capacity == 0) return;
  std::memset(pool->in_use, 0, pool->capacity);
  std::memset(pool->next, 0, sizeof(uint32_t) * pool->capacity);
  std::memset(pool->previous, 0, sizeof(uint32_t) * pool->capacity);
  std::memset(pool->storage, 0, static_cast<size_t>(pool->capacity) * pool->element_size);
  pool->next[0] = 1;
  pool->previous[0] = none;
  // The last link equals the capacity and so ends the list: with capacity 4 the free list is 0, 1,
  // 2, 3 and then 4 for none.
  for (uint32_t i = 1; i < pool->capacity; ++i) {
    pool->next[i] = i + 1;
    pool->previous[i] = i - 1;
  }
}

// Takes the most recently freed element first and does not clear it, so it may still hold its
// former contents. Returns null when the free list is empty.
void* tarn_pool_alloc(tarn_pool* pool) {
  const uint32_t none = pool->capacity;
  if (pool->free_head >= none) return nullptr;
  const uint32_t i = pool->free_head;
  pool->free_head = pool->next[i];
  if (pool->free_head < none) pool->previous[pool->free_head] = none;
  if (pool->used_head < none) pool->previous[pool->used_head] = i;
  pool->next[i] = pool->used_head;
  pool->previous[i] = none;
  pool->used_head = i;
  ++pool->used_count;
  pool->in_use[i] = 1;
  return pool->storage + static_cast<size_t>(i) * pool->element_size;
}

void* tarn_pool_alloc_copy(tarn_pool* pool, const void* element_template) {
  void* element = tarn_pool_alloc(pool);
  if (element != nullptr) pool->copy(element, element_template, pool->element_size);
  return element;
}

void tarn_pool_free(tarn_pool* pool, uint32_t i) {
  const uint32_t none = pool->capacity;
  // Runs while the element is still marked in use and linked, so the finalizer sees it intact. The
  // index must belong to an element in use, as the links and the count rely on that.
  if (pool->finalizer != nullptr) pool->finalizer(tarn_pool_element(pool, i));
  if (pool->previous[i] < none)
    pool->next[pool->previous[i]] = pool->next[i];
  else
    pool->used_head = pool->next[i];
  if (pool->next[i] < none) pool->previous[pool->next[i]] = pool->previous[i];
  if (pool->free_head < none) pool->previous[pool->free_head] = i;
  // From here the link leads into the free list. A walk that was about to visit this element is
  // stopped by the in_use test in tarn_pool_has_next.
  pool->next[i] = pool->free_head;
  pool->previous[i] = none;
  pool->free_head = i;
  --pool->used_count;
  pool->in_use[i] = 0;
}

void tarn_pool_set_finalizer(tarn_pool* pool, tarn_finalizer finalizer) { pool->finalizer = finalizer; }

void tarn_pool_clear(tarn_pool* pool) {
  if (pool->finalizer != nullptr) {
    // The link is read after the finalizer has run, so a finalizer must not free elements of this
    // pool.
    for (uint32_t i = pool->used_head; i < pool->capacity; i = pool->next[i])
      pool->finalizer(tarn_pool_element(pool, i));
  }
  tarn_pool_reset(pool);
}

// Also fits a partly built pool: clearing is skipped and free accepts null. The pool ends empty
// and without its finalizer, so a second call does no harm.
void tarn_pool_destroy(tarn_pool* pool) {
  if (tarn_pool_is_created(pool)) tarn_pool_clear(pool);
  std::free(pool->in_use);
  std::free(pool->next);
  std::free(pool->previous);
  std::free(pool->storage);
  *pool = EmptyPool();
}

uint32_t tarn_pool_index_of(const tarn_pool* pool, const void* element) {
  const auto* p = static_cast<const uint8_t*>(element);
  if (pool->storage == nullptr || p < pool->storage) return pool->capacity;
  const size_t offset = static_cast<size_t>(p - pool->storage);
  // An address inside an element is refused: with elements of 32 bytes, offset 64 gives index 2
  // but offset 70 gives the capacity.
  if (offset % pool->element_size != 0) return pool->capacity;
  const size_t index = offset / pool->element_size;
  return index < pool->capacity ? static_cast<uint32_t>(index) : pool->capacity;
}

bool tarn_pool_is_used(const tarn_pool* pool, uint32_t index) {
  return index < pool->capacity && pool->in_use[index] != 0;
}

void* tarn_pool_element(const tarn_pool* pool, uint32_t index) {
  return pool->storage + static_cast<size_t>(index) * pool->element_size;
}

tarn_pool_iter tarn_pool_begin(const tarn_pool* pool) { return {pool, pool->used_head}; }

bool tarn_pool_has_next(const tarn_pool_iter* iter) {
  return iter->current < iter->pool->capacity && iter->pool->in_use[iter->current] != 0;
}

// Call only after tarn_pool_has_next has returned true; the index is not checked again here.
void* tarn_pool_next(tarn_pool_iter* iter) {
  void* element = tarn_pool_element(iter->pool, iter->current);
  iter->current = iter->pool->next[iter->current];
  return element;
}
