// The big-number word pool, item pool, frame stack and static context.
#include "tarn/lib/bn_memory.h"

#include <cstdlib>
#include <cstring>

#include "tarn/lib/tarn.h"
#include "tarn/lib/tarn_constants.h"
#include "tarn/lib/tarn_internal.h"

// The state shared by all functions here. It starts zeroed, which matters because
// tarn_bn_memory_init first tears down whatever is there.
tarn_bn_memory tarn_bn_mem{};

namespace {

constexpr uint32_t kPerItem = tarn_constants::kNumbersPerItem;

// bank_count covers only the numbers really made, so this also cleans up a half-filled bank.
void FreeBank() {
  for (uint32_t i = 0; i < tarn_bn_mem.bank_count; ++i) BN_clear_free(tarn_bn_mem.bank[i]);
  std::free(tarn_bn_mem.bank);
  tarn_bn_mem.bank = nullptr;
  tarn_bn_mem.bank_count = 0;
}

// The null pointer left behind is what tarn_bn_ctx_new and tarn_bn_stack_push test for.
void FreeFrames(tarn_bn_ctx* context) {
  std::free(context->frames);
  context->frames = nullptr;
  context->depth = 0;
  context->frame_capacity = 0;
}

// Only forgets the items; tarn_bn_pool_finish has to return them to their pool first, or they stay
// taken.
void ResetCounters(tarn_bn_ctx* context) {
  context->first = context->current = context->last = nullptr;
  context->available = 0;
  context->used = 0;
  context->depth = 0;
  context->error_depth = 0;
  context->too_many = false;
}

// The item holding number index n (0-based) of the list.
tarn_bn_item* ItemOf(const tarn_bn_ctx* context, uint32_t n) {
  tarn_bn_item* item = context->first;
  for (uint32_t i = 0; i < n / kPerItem && item != nullptr; ++i) item = item->next;
  return item;
}

}  // namespace

// Replaces an earlier pool, so no number may still hold an index into the old one.
int tarn_bn_words_create(uint32_t element_size, uint32_t capacity) {
  tarn_pool_destroy(&tarn_bn_mem.words);
  tarn_bn_mem.words = tarn_pool_create(element_size, capacity);
  if (tarn_pool_is_created(&tarn_bn_mem.words)) return 1;
  tarn_pool_destroy(&tarn_bn_mem.words);
  return 0;
}

void tarn_bn_words_destroy() { tarn_pool_destroy(&tarn_bn_mem.words); }

// Makes the item pool and a bank with kPerItem numbers for each possible item. Slots index *
// kPerItem onward belong to the item with that pool index, so taking an item later creates no
// BIGNUM.
int tarn_bn_items_create(uint32_t capacity) {
  tarn_pool_destroy(&tarn_bn_mem.items);
  FreeBank();
  tarn_bn_mem.items = tarn_pool_create(sizeof(tarn_bn_item), capacity);
  if (!tarn_pool_is_created(&tarn_bn_mem.items)) {
    tarn_pool_destroy(&tarn_bn_mem.items);
    return 0;
  }
  const uint32_t count = capacity * kPerItem;
  tarn_bn_mem.bank = static_cast<BIGNUM**>(std::calloc(count, sizeof(BIGNUM*)));
  if (tarn_bn_mem.bank == nullptr) {
    tarn_pool_destroy(&tarn_bn_mem.items);
    return 0;
  }
  // The count rises only after a number is stored, so FreeBank can undo a failure at any step.
  for (; tarn_bn_mem.bank_count < count; ++tarn_bn_mem.bank_count) {
    BIGNUM* n = BN_new();
    if (n == nullptr) {
      FreeBank();
      tarn_pool_destroy(&tarn_bn_mem.items);
      return 0;
    }
    tarn_bn_mem.bank[tarn_bn_mem.bank_count] = n;
  }
  return 1;
}

// Tearing down first makes a repeated call harmless to the earlier allocations, which would
// otherwise leak.
int tarn_bn_memory_init(uint32_t item_capacity) {
  tarn_bn_memory_finish();
  tarn_bn_ctx* context = &tarn_bn_mem.context;
  context->frames = static_cast<uint32_t*>(std::calloc(tarn_constants::kFrameStackInitial, sizeof(uint32_t)));
  if (context->frames == nullptr) return 0;
  context->frame_capacity = tarn_constants::kFrameStackInitial;
  context->scratch = BN_CTX_new();
  if (context->scratch == nullptr || !tarn_bn_items_create(item_capacity)) {
    tarn_bn_memory_finish();
    return 0;
  }
  return 1;
}

// Order matters: the items go back while their pool and the bank still exist, since clearing a
// number touches its BIGNUM. The word pool must also still be there, so tarn_crypto_finish
// destroys it afterwards.
void tarn_bn_memory_finish() {
  tarn_bn_ctx* context = &tarn_bn_mem.context;
  if (tarn_pool_is_created(&tarn_bn_mem.items)) tarn_bn_pool_finish(context);
  FreeFrames(context);
  BN_CTX_free(context->scratch);
  context->scratch = nullptr;
  ResetCounters(context);
  tarn_pool_destroy(&tarn_bn_mem.items);
  FreeBank();
}

// With item_count 10 and word_count 64 this makes 168 word elements of 256 bytes and 40 items. If
// the second step fails, the first is undone.
int tarn_crypto_init(uint32_t item_count, uint32_t word_count) {
  if (!tarn_bn_words_create(4 * word_count, 4 * item_count + 128)) return 0;
  if (!tarn_bn_memory_init(4 * item_count)) {
    tarn_bn_words_destroy();
    return 0;
  }
  return 1;
}

void tarn_crypto_finish() {
  tarn_bn_memory_finish();
  tarn_bn_words_destroy();
}

// Hands out the one static context, never a new allocation. It gives null before initialisation
// and while numbers are still taken.
tarn_bn_ctx* tarn_bn_ctx_new() {
  tarn_bn_ctx* context = &tarn_bn_mem.context;
  if (!tarn_pool_is_created(&tarn_bn_mem.items) || context->frames == nullptr) return nullptr;
  if (context->used > 0) return nullptr;
  tarn_bn_pool_finish(context);
  ResetCounters(context);
  return context;
}

// Returns items and words but keeps the frame stack and scratch context for the next
// tarn_bn_ctx_new.
void tarn_bn_ctx_free(tarn_bn_ctx* context) {
  if (context == nullptr) return;
  context->depth = 0;
  tarn_bn_pool_finish(context);
  ResetCounters(context);
}

int tarn_bn_stack_push(tarn_bn_ctx* context, uint32_t mark) {
  if (context->frames == nullptr) return 0;
  if (context->depth == context->frame_capacity) {
    // Grows by doubling up to kFrameStackMax. The old stack is freed only after the copy, so a
    // failure leaves it intact.
    const uint32_t grown = context->frame_capacity * 2;
    if (grown > tarn_constants::kFrameStackMax) return 0;
    auto* frames = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * grown));
    if (frames == nullptr) return 0;
    std::memcpy(frames, context->frames, sizeof(uint32_t) * context->depth);
    std::free(context->frames);
    context->frames = frames;
    context->frame_capacity = grown;
  }
  context->frames[context->depth++] = mark;
  return 1;
}

// Saves the count of taken numbers as the frame's mark. After a failure it only counts the call,
// so that starts and ends still pair up: a failed push followed by one nested start gives
// error_depth 2, and the next two ends bring it back to 0 without popping a frame.
void tarn_bn_ctx_start(tarn_bn_ctx* context) {
  if (context->error_depth > 0 || context->too_many) {
    ++context->error_depth;
    return;
  }
  if (!tarn_bn_stack_push(context, context->used)) ++context->error_depth;
}

// Once a get fails, later ones also return null until the frame ends, so a caller can take several
// numbers and test only the last. The value is zeroed because a reused number still holds its
// former content.
tarn_bn* tarn_bn_ctx_get(tarn_bn_ctx* context) {
  if (context->error_depth > 0 || context->too_many) return nullptr;
  tarn_bn* number = tarn_bn_pool_get(context);
  if (number == nullptr) {
    context->too_many = true;
    return nullptr;
  }
  BN_zero(number->value);
  ++context->used;
  return number;
}

void tarn_bn_ctx_end(tarn_bn_ctx* context) {
  if (context->error_depth > 0) {
    --context->error_depth;
    return;
  }
  if (context->depth == 0) return;
  const uint32_t mark = context->frames[--context->depth];
  // Must come before used is reset, because the release computes from the old count. With mark 3
  // and used 8, five numbers are released.
  if (mark < context->used) tarn_bn_pool_release(context, context->used - mark);
  context->used = mark;
  context->too_many = false;
}

// Leaves used alone; tarn_bn_ctx_get raises it after success. A new item is taken only when every
// number in the list is in use, otherwise released ones are handed out again.
tarn_bn* tarn_bn_pool_get(tarn_bn_ctx* context) {
  if (context->used == context->available) {
    auto* item = static_cast<tarn_bn_item*>(tarn_pool_alloc(&tarn_bn_mem.items));
    if (item == nullptr) return nullptr;
    // The pool index selects the item's fixed share of the bank.
    const uint32_t index = tarn_pool_index_of(&tarn_bn_mem.items, item);
    for (uint32_t j = 0; j < kPerItem; ++j) {
      item->numbers[j].value = tarn_bn_mem.bank[index * kPerItem + j];
      item->numbers[j].words = TARN_NONE;
      BN_zero(item->numbers[j].value);
    }
    item->previous = context->last;
    item->next = nullptr;
    if (context->last != nullptr)
      context->last->next = item;
    else
      context->first = item;
    context->last = item;
    context->current = item;
    context->available += kPerItem;
    return &item->numbers[0];
  }
  // current is the item of the last number taken, so it moves on only when used reaches a multiple
  // of kPerItem.
  if (context->used == 0)
    context->current = context->first;
  else if (context->used % kPerItem == 0)
    context->current = context->current->next;
  return &context->current->numbers[context->used % kPerItem];
}

// Released numbers keep their words for the next taker until the context is freed.
void tarn_bn_pool_release(tarn_bn_ctx* context, uint32_t count) {
  const uint32_t remaining = context->used - count;
  // Points at the item of the last number still taken, not of the next free one. If exactly
  // kPerItem remain, that is the first item, and the next get steps to the second.
  context->current = ItemOf(context, remaining == 0 ? 0 : remaining - 1);
}

void tarn_bn_pool_finish(tarn_bn_ctx* context) {
  tarn_bn_item* item = context->first;
  while (item != nullptr) {
    // Read before the item is freed, as its memory then belongs to the pool again.
    tarn_bn_item* next = item->next;
    for (tarn_bn& number : item->numbers)
      if (number.words != TARN_NONE) tarn_bn_clear(&number);
    const uint32_t index = tarn_pool_index_of(&tarn_bn_mem.items, item);
    if (tarn_pool_is_used(&tarn_bn_mem.items, index)) tarn_pool_free(&tarn_bn_mem.items, index);
    item = next;
  }
  context->first = context->current = context->last = nullptr;
  context->available = 0;
}

uint32_t tarn_bn_max_words() { return tarn_bn_mem.words.element_size / 4; }

// Elements all have one size, so a number that already holds one has room for any permitted count.
// Zero words need no element.
int tarn_bn_reserve(tarn_bn* number, uint32_t words) {
  if (words > tarn_bn_max_words()) return 0;
  if (words == 0 || number->words != TARN_NONE) return 1;
  void* element = tarn_pool_alloc(&tarn_bn_mem.words);
  if (element == nullptr) return 0;
  number->words = tarn_pool_index_of(&tarn_bn_mem.words, element);
  return 1;
}

// Rounds up to whole 32-bit words: 32 bits need 1, 33 need 2, and zero needs none.
int tarn_bn_fit(tarn_bn* number) {
  const uint32_t bits = static_cast<uint32_t>(BN_num_bits(number->value));
  return tarn_bn_reserve(number, (bits + 31) / 32);
}

// Forgetting the index at the end keeps a second call from freeing an element that someone else
// has taken since.
void tarn_bn_clear(tarn_bn* number) {
  if (number->value != nullptr) BN_clear(number->value);
  if (tarn_pool_is_used(&tarn_bn_mem.words, number->words)) tarn_pool_free(&tarn_bn_mem.words, number->words);
  number->words = TARN_NONE;
}

// For numbers outside the context. They own their BIGNUM and end with tarn_bn_release, which must
// not be used on context numbers, whose BIGNUM belongs to the bank.
int tarn_bn_new(tarn_bn* number) {
  number->words = TARN_NONE;
  number->value = BN_new();
  return number->value != nullptr;
}

void tarn_bn_release(tarn_bn* number) {
  tarn_bn_clear(number);
  BN_clear_free(number->value);
  number->value = nullptr;
}
