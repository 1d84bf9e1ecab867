// Fixed pools ("arrays") of equal-sized elements, reserved in one piece, with a free stack for
// constant-time taking and returning and a list of the elements in use, newest first. All pools
// live in one table addressed by index. The few real allocations pass through replaceable hooks.
#pragma once

#include <cstddef>
#include <cstdint>

struct fen_array_node {
  uint32_t in_use;
  fen_array_node* next;  // the next older element in use
  fen_array_node* prev;  // the next newer element in use
  void* element;
};

struct fen_array {
  uint32_t in_use;
  int32_t count;
  uint32_t element_size;
  fen_array_node* nodes;
  fen_array_node** free_stack;
  int32_t taken;
  unsigned char* data;
  uint32_t total_size;
  fen_array_node* newest;
  fen_array_node* oldest;
  char name[32];
};

int32_t fen_array_table_init();
int32_t fen_array_table_fini();

int32_t init_array(uint32_t element_size, uint32_t count, const char* name);
int32_t fen_end_array(int32_t pool);
void* fen_alloc_array_object(int32_t pool);
int32_t fen_free_array_object(int32_t pool, void* element);
void* fen_array_first(int32_t pool);
void* fen_array_next(int32_t pool, void* element);
int32_t fen_array_index(int32_t pool, const void* element);
void* fen_array_element(int32_t pool, int32_t index);
void* fen_array_used_element(int32_t pool, int32_t index);
int32_t fen_array_element_size(int32_t pool);
// The pool record, or null for a bad pool; for inspection.
const fen_array* fen_array_get(int32_t pool);

// Allocation hooks; a null argument restores the C library's function.
typedef void* (*fen_malloc_hook)(size_t bytes);
typedef void* (*fen_realloc_hook)(void* block, size_t bytes);
typedef void (*fen_free_hook)(void* block);
void fen_set_alloc_hooks(fen_malloc_hook allocate, fen_realloc_hook reallocate, fen_free_hook release);

void* fen_malloc(size_t bytes);
void fen_free(void* block);
