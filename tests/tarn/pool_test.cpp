// Fixed pools and byte buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarn/lib/pool.h"

namespace {

uint32_t IndexOf(tarn_pool* pool, void* element) { return tarn_pool_index_of(pool, element); }

// Destroys the pool even when a failed ASSERT leaves the test early.
struct PoolGuard {
  tarn_pool pool;
  explicit PoolGuard(uint32_t size, uint32_t capacity) : pool(tarn_pool_create(size, capacity)) {}
  ~PoolGuard() { tarn_pool_destroy(&pool); }
};

// The finalizer receives nothing but the element, so calls are logged in a global that each test
// using it clears first.
std::vector<void*> g_finalized;
void RecordFinalize(void* element) { g_finalized.push_back(element); }

// Giving back the only element makes the full pool usable again, and the same index returns.
TEST(TarnPool, CapacityOneGivesElementZeroThenNothingThenZeroAgain) {
  PoolGuard g(8, 1);
  void* first = tarn_pool_alloc(&g.pool);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(IndexOf(&g.pool, first), 0u);
  EXPECT_EQ(tarn_pool_alloc(&g.pool), nullptr);
  tarn_pool_free(&g.pool, 0);
  EXPECT_EQ(IndexOf(&g.pool, tarn_pool_alloc(&g.pool)), 0u);
}

// Indices 1 and then 0 are given back, so the next two calls return 0 and then 1. Index 2 is still
// held, so the third call takes the untouched index 3, leaving four in use.
TEST(TarnPool, TakesInIndexOrderAndReusesLastGivenBackFirst) {
  PoolGuard g(4, 5);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(IndexOf(&g.pool, tarn_pool_alloc(&g.pool)), i);
  tarn_pool_free(&g.pool, 1);
  tarn_pool_free(&g.pool, 0);
  EXPECT_EQ(IndexOf(&g.pool, tarn_pool_alloc(&g.pool)), 0u);
  EXPECT_EQ(IndexOf(&g.pool, tarn_pool_alloc(&g.pool)), 1u);
  EXPECT_EQ(IndexOf(&g.pool, tarn_pool_alloc(&g.pool)), 3u);
  EXPECT_EQ(g.pool.used_count, 4u);
}

// The walk must have stepped past an element before handing it out, or freeing that element here
// would cut the walk short.
TEST(TarnPool, WalkVisitsNewestFirstAndToleratesGivingBackTheVisitedElement) {
  PoolGuard g(4, 4);
  for (int i = 0; i < 3; ++i) tarn_pool_alloc(&g.pool);
  std::vector<uint32_t> visited;
  for (tarn_pool_iter it = tarn_pool_begin(&g.pool); tarn_pool_has_next(&it);) {
    const uint32_t index = IndexOf(&g.pool, tarn_pool_next(&it));
    visited.push_back(index);
    tarn_pool_free(&g.pool, index);
  }
  EXPECT_EQ(visited, (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(g.pool.used_count, 0u);
  // An empty used list is marked by a head equal to the capacity, which is no valid index.
  EXPECT_EQ(g.pool.used_head, g.pool.capacity);
}

// After returning index 2 the walk already points at 1. Freeing 1 ends the walk, so element 0 is
// not visited although it is still in use.
TEST(TarnPool, WalkStopsAtAnElementGivenBackBehindItsBack) {
  PoolGuard g(4, 4);
  for (int i = 0; i < 3; ++i) tarn_pool_alloc(&g.pool);
  tarn_pool_iter it = tarn_pool_begin(&g.pool);
  EXPECT_EQ(IndexOf(&g.pool, tarn_pool_next(&it)), 2u);
  tarn_pool_free(&g.pool, 1);  // the element the walk points at
  EXPECT_FALSE(tarn_pool_has_next(&it));
}

// Clearing hands b to the finalizer before a, because b was taken later.
TEST(TarnPool, ClearRunsTheFinalizerNewestFirstAndZeroesEverything) {
  PoolGuard g(4, 3);
  void* a = tarn_pool_alloc(&g.pool);
  void* b = tarn_pool_alloc(&g.pool);
  std::memset(a, 0xAB, 4);
  std::memset(b, 0xCD, 4);
  g_finalized.clear();
  tarn_pool_set_finalizer(&g.pool, RecordFinalize);
  tarn_pool_clear(&g.pool);
  EXPECT_EQ(g_finalized, (std::vector<void*>{b, a}));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(g.pool.in_use[i], 0);
  // Twelve bytes are the whole storage, three elements of four bytes, including the one never
  // taken.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(g.pool.storage[i], 0);
  EXPECT_EQ(g.pool.used_count, 0u);
}

// The finalizer gets the element's address, although tarn_pool_free is called with its index.
TEST(TarnPool, FreeRunsTheFinalizerAndCopyTakesTheTemplate) {
  PoolGuard g(sizeof(int), 2);
  const int pattern = 0x12345678;
  void* element = tarn_pool_alloc_copy(&g.pool, &pattern);
  EXPECT_EQ(std::memcmp(element, &pattern, sizeof pattern), 0);
  g_finalized.clear();
  tarn_pool_set_finalizer(&g.pool, RecordFinalize);
  tarn_pool_free(&g.pool, 0);
  EXPECT_EQ(g_finalized, (std::vector<void*>{element}));
}

// A pool with a zero size or capacity must still accept alloc, which gives null, and destroy.
TEST(TarnPool, ZeroCapacityOrSizeCountsAsNotCreated) {
  for (auto [size, capacity] : {std::pair{0u, 4u}, std::pair{4u, 0u}}) {
    tarn_pool pool = tarn_pool_create(size, capacity);
    EXPECT_FALSE(tarn_pool_is_created(&pool));
    EXPECT_EQ(tarn_pool_alloc(&pool), nullptr);
    tarn_pool_destroy(&pool);
    EXPECT_FALSE(tarn_pool_is_created(&pool));
  }
}

// The capacity, here 2, is the answer for "no such element". Offset 4 falls inside element 0 and
// offset 16 is just past the storage, so both give 2; offset 8 is the start of element 1.
TEST(TarnPool, IndexOfRefusesAddressesOutsideOrBetweenElements) {
  PoolGuard g(8, 2);
  EXPECT_EQ(IndexOf(&g.pool, g.pool.storage + 4), 2u);
  EXPECT_EQ(IndexOf(&g.pool, g.pool.storage + 16), 2u);
  EXPECT_EQ(IndexOf(&g.pool, g.pool.storage + 8), 1u);
}

TEST(TarnBuffer, CompactMovesHeldBytesToTheStart) {
  tarn_buffer buffer{};
  ASSERT_NE(tarn_buffer_init(&buffer, 8), nullptr);
  std::memcpy(buffer.write, "abcdef", 6);
  buffer.write += 6;
  // Six bytes were written and four count as read, so "ef" is still held. Compacting moves it to
  // the start and leaves 8 - 2 = 6 bytes of room.
  buffer.read += 4;
  tarn_buffer_compact(&buffer);
  EXPECT_EQ(buffer.read, buffer.start);
  EXPECT_EQ(tarn_buffer_held(&buffer), 2u);
  EXPECT_EQ(std::memcmp(buffer.start, "ef", 2), 0);
  EXPECT_EQ(tarn_buffer_room(&buffer), 6u);
  tarn_buffer_free(&buffer);
  EXPECT_EQ(buffer.start, nullptr);
}

TEST(TarnBuffer, CompactOfAnEmptyBufferResetsBothPositions) {
  tarn_buffer buffer{};
  tarn_buffer_init(&buffer, 8);
  // Equal positions mean nothing is held, wherever they stand, so compacting only has to move both
  // back to the start.
  buffer.read = buffer.write = buffer.start + 5;
  tarn_buffer_compact(&buffer);
  EXPECT_EQ(buffer.read, buffer.start);
  EXPECT_EQ(buffer.write, buffer.start);
  ASSERT_NE(tarn_buffer_init(&buffer, 16), nullptr);  // replaces the storage
  EXPECT_EQ(buffer.capacity, 16u);
  tarn_buffer_free(&buffer);
}

}  // namespace
