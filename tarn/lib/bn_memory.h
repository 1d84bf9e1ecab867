// Big-number memory of the Tarn library. The arithmetic is OpenSSL's, which keeps its own storage;
// this module keeps the library's limits by accounting: every number that holds a value holds one
// element of the word pool (so no number grows past the element's words and no more numbers live
// than the pool holds), temporaries come in items of 16 from the item pool through frames of one
// static context, and the context can be taken by one operation at a time.
#pragma once

#include <openssl/bn.h>

#include <cstdint>

#include "tarn/lib/pool.h"

struct tarn_bn {
  BIGNUM* value;
  uint32_t words;  // index of the word-pool element it holds, or none
};

struct tarn_bn_item {
  tarn_bn numbers[16];
  tarn_bn_item* previous;
  tarn_bn_item* next;
};

struct tarn_bn_ctx {
  tarn_bn_item* first;
  tarn_bn_item* current;
  tarn_bn_item* last;
  uint32_t available;       // numbers of the items in the list
  uint32_t used;            // numbers handed out
  uint32_t* frames;         // marks of the open frames
  uint32_t depth;
  uint32_t frame_capacity;
  uint32_t error_depth;
  bool too_many;
  BN_CTX* scratch;          // OpenSSL's own temporaries for its operations
};

struct tarn_bn_memory {
  tarn_pool words;
  tarn_pool items;
  BIGNUM** bank;            // 16 OpenSSL numbers per item, made once
  uint32_t bank_count;
  tarn_bn_ctx context;
};

extern tarn_bn_memory tarn_bn_mem;

int tarn_bn_words_create(uint32_t element_size, uint32_t capacity);
void tarn_bn_words_destroy();
int tarn_bn_items_create(uint32_t capacity);
int tarn_bn_memory_init(uint32_t item_capacity);
void tarn_bn_memory_finish();

tarn_bn_ctx* tarn_bn_ctx_new();
void tarn_bn_ctx_free(tarn_bn_ctx* context);
void tarn_bn_ctx_start(tarn_bn_ctx* context);
tarn_bn* tarn_bn_ctx_get(tarn_bn_ctx* context);
void tarn_bn_ctx_end(tarn_bn_ctx* context);

// Inner steps of the context.
int tarn_bn_stack_push(tarn_bn_ctx* context, uint32_t mark);
tarn_bn* tarn_bn_pool_get(tarn_bn_ctx* context);
void tarn_bn_pool_release(tarn_bn_ctx* context, uint32_t count);
void tarn_bn_pool_finish(tarn_bn_ctx* context);

// Words per element of the word pool (0 when the memory is not set up).
uint32_t tarn_bn_max_words();
// Makes the number hold enough words for its value (one word-pool element), or fails.
int tarn_bn_fit(tarn_bn* number);
// Reserves an element for a value of the given number of words, or fails.
int tarn_bn_reserve(tarn_bn* number, uint32_t words);
// Zeroes the value and returns its element to the word pool.
void tarn_bn_clear(tarn_bn* number);

// A long-lived number (a parameter): its OpenSSL number is made here, its words accounted.
int tarn_bn_new(tarn_bn* number);
void tarn_bn_release(tarn_bn* number);
