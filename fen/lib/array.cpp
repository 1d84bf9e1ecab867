// Fixed pools and the allocation hooks.
#include "fen/lib/array.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fen/lib/error.h"
#include "fen/lib/fen.h"
#include "fen/lib/log.h"
#include "fen/lib/textutil.h"

namespace {

// Hands out equal-sized elements from pools kept in one table, which fen_array_table_init must
// create before init_array can claim a slot. Each pool owns three blocks: the elements, one node
// per element, and a stack of node pointers. Stack positions from taken upwards hold the free
// nodes, so taking reads at taken and advances it, and returning steps back and writes. Nodes in
// use are also linked from newest to oldest, which is the order a walk follows.
fen_array* table = nullptr;
int32_t table_size = 0;

// The hooks are never null, because fen_set_alloc_hooks replaces a null with the C library's
// function; fen_malloc and fen_free rely on that.
fen_malloc_hook allocate_hook = std::malloc;
fen_realloc_hook reallocate_hook = std::realloc;
fen_free_hook release_hook = std::free;

// Every public call that takes a pool index goes through this check. It answers null for a missing
// table, an index out of range or a slot not in use. A slot can be claimed again after
// fen_end_array, so an old index may then name a different pool.
fen_array* pool_of(int32_t pool) {
  if (table == nullptr || pool < 0 || pool >= table_size) return nullptr;
  fen_array* a = &table[pool];
  return a->in_use ? a : nullptr;
}

// The element index of a pointer, or -1 when it is not the start of one of the pool's elements.
// Addresses are compared as numbers: the pointer may come from anywhere.
int32_t element_index(const fen_array* a, const void* element) {
  auto p = reinterpret_cast<uintptr_t>(element);
  auto base = reinterpret_cast<uintptr_t>(a->data);
  // The lower bound is tested first because the unsigned subtraction would wrap. With 24-byte
  // elements, offset 48 gives index 2 and offset 50 gives -1.
  if (p < base || p - base >= a->total_size) return -1;
  uintptr_t offset = p - base;
  if (offset % a->element_size != 0) return -1;
  return static_cast<int32_t>(offset / a->element_size);
}

}  // namespace

int32_t fen_array_table_init() {
  int32_t count = static_cast<int32_t>(fen_library_limits().max_pools);
  // A limit of zero counts as success but leaves no table, so init_array will then find no slot.
  if (count <= 0) return fen_set_last_error(FEN_OK);
  auto* fresh = static_cast<fen_array*>(fen_malloc(sizeof(fen_array) * static_cast<size_t>(count)));
  if (fresh == nullptr) return fen_set_last_error(FEN_ENOMEM);
  // Zeroing marks every slot as not in use.
  std::memset(fresh, 0, sizeof(fen_array) * static_cast<size_t>(count));
  table = fresh;
  table_size = count;
  return fen_set_last_error(FEN_OK);
}

int32_t fen_array_table_fini() {
  // Only the table is released here. The pools' own blocks must be released by fen_end_array
  // beforehand, since their pointers disappear with the table.
  if (table != nullptr) fen_free(table);
  table = nullptr;
  table_size = 0;
  return fen_set_last_error(FEN_OK);
}

// Claims the lowest unused slot and returns its index. The slot is written only after all three
// allocations succeed, so a failure leaves the table as it was.
int32_t init_array(uint32_t element_size, uint32_t count, const char* name) {
  int32_t slot = -1;
  for (int32_t i = 0; table != nullptr && i < table_size; ++i) {
    if (!table[i].in_use) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    fen_errout_verbose("Fatal:1003 array table scarcity (init_array)\n");
    return fen_set_last_error(FEN_ENOROOM);
  }
  // The product is taken in 64 bits so that it cannot wrap: 65536 elements of 65536 bytes make
  // 2^32, which is refused because total_size holds 32 bits.
  uint64_t total = static_cast<uint64_t>(element_size) * count;
  if (element_size == 0 || count > INT32_MAX || total > UINT32_MAX) return fen_set_last_error(FEN_EINVAL);

  auto* data = static_cast<unsigned char*>(fen_malloc(static_cast<size_t>(total)));
  if (data == nullptr) {
    fen_errout_verbose("Fatal:1010 MALLOC fail (index=%d)\n", slot);
    return fen_set_last_error(FEN_ENOROOM);
  }
  auto* nodes = static_cast<fen_array_node*>(fen_malloc(sizeof(fen_array_node) * count));
  if (nodes == nullptr) {
    // Earlier blocks are released before the error is set, because fen_free resets the last error
    // to FEN_OK.
    fen_free(data);
    fen_errout_verbose("Fatal:1011 MALLOC fail (index=%d)\n", slot);
    return fen_set_last_error(FEN_ENOROOM);
  }
  auto* free_stack = static_cast<fen_array_node**>(fen_malloc(sizeof(fen_array_node*) * count));
  if (free_stack == nullptr) {
    fen_free(data);
    fen_free(nodes);
    fen_errout_verbose("Fatal:1012 MALLOC fail (index=%d)\n", slot);
    return fen_set_last_error(FEN_ENOROOM);
  }
  std::memset(data, 0, static_cast<size_t>(total));
  std::memset(nodes, 0, sizeof(fen_array_node) * count);
  std::memset(free_stack, 0, sizeof(fen_array_node*) * count);
  // A node stays tied to its element for the pool's whole life. The stack starts in index order,
  // so the first elements handed out are 0, 1, 2 and so on.
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i].element = data + static_cast<size_t>(i) * element_size;
    free_stack[i] = &nodes[i];
  }

  fen_array* a = &table[slot];
  a->in_use = 1;
  a->count = static_cast<int32_t>(count);
  a->element_size = element_size;
  a->nodes = nodes;
  a->free_stack = free_stack;
  a->taken = 0;
  a->data = data;
  a->total_size = static_cast<uint32_t>(total);
  a->newest = nullptr;
  a->oldest = nullptr;
  fen_strcpy_bounded(a->name, sizeof a->name, fen_text_or(name, ""));
  fen_errout_verbose("Note:10310 init_array OK index:%d bufmaster:%p size:%u num:%d name:%s\n", slot,
                     static_cast<void*>(data), element_size, static_cast<int32_t>(count), a->name);
  fen_set_last_error(FEN_OK);
  return slot;
}

int32_t fen_end_array(int32_t pool) {
  fen_array* a = pool_of(pool);
  if (a == nullptr) return fen_set_last_error(FEN_EINVAL);
  fen_free(a->data);
  fen_free(a->nodes);
  fen_free(a->free_stack);
  // Clearing the record frees the slot for reuse. Elements still taken are not checked for, and
  // pointers to them become invalid.
  std::memset(a, 0, sizeof *a);
  fen_errout_verbose("fen_end_array: index %d\n", pool);
  return fen_set_last_error(FEN_OK);
}

// Takes a free element in constant time and puts it at the newest end of the list. Its bytes are
// not cleared: a new pool is zeroed, but a reused element still holds what its last user left.
void* fen_alloc_array_object(int32_t pool) {
  fen_array* a = pool_of(pool);
  if (a == nullptr) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  if (a->taken == a->count) {
    fen_errout_verbose("Fatal:1020 array full in %s\n", a->name);
    fen_set_last_error(FEN_ENOROOM);
    return nullptr;
  }
  // taken is both the number in use and the position of the next free node: at 1, the node in
  // position 1 is handed out and taken becomes 2.
  fen_array_node* node = a->free_stack[a->taken++];
  node->in_use = 1;
  node->prev = nullptr;
  node->next = a->newest;
  if (a->newest != nullptr) a->newest->prev = node;
  a->newest = node;
  // The first element in an empty list is both newest and oldest.
  if (a->oldest == nullptr) a->oldest = node;
  fen_set_last_error(FEN_OK);
  return node->element;
}

// Nothing in the pool changes until every check has passed, so a refused pointer leaves the stack
// and the list intact.
int32_t fen_free_array_object(int32_t pool, void* element) {
  fen_array* a = pool_of(pool);
  if (a == nullptr) return fen_set_last_error(FEN_EINVAL);
  if (element == nullptr) {
    fen_errout_verbose("Warning:4000 freeing null pointer in %s\n", a->name);
    return fen_set_last_error(FEN_EINVAL);
  }
  auto p = reinterpret_cast<uintptr_t>(element);
  auto base = reinterpret_cast<uintptr_t>(a->data);
  if (p < base) {
    fen_errout_verbose("Warning:4001 freeing an out-of-bound element in %s address:%p master-address:%p\n", a->name,
                       element, static_cast<void*>(a->data));
    return fen_set_last_error(FEN_EINVAL);
  }
  if ((p - base) % a->element_size != 0) {
    fen_errout_verbose("Warning:4002 freeing an oddly-aligned element in %s address:%p master-address:%p sizeof:%u\n",
                       a->name, element, static_cast<void*>(a->data), a->element_size);
    return fen_set_last_error(FEN_EINVAL);
  }
  uintptr_t index = (p - base) / a->element_size;
  // With 10 elements of 16 bytes, offset 160 is aligned but gives index 10, one past the last.
  if (index >= static_cast<uintptr_t>(a->count)) {
    fen_errout_verbose("Warning:4003 freeing an out-of-bound element in %s address:%p master-address:%p sizeof:%u\n",
                       a->name, element, static_cast<void*>(a->data), a->total_size);
    return fen_set_last_error(FEN_EINVAL);
  }
  // Guards the decrement below, which would otherwise index position -1.
  if (a->taken == 0) {
    fen_errout_verbose("Bug:7000 blank-list stack overflow: %s\n", a->name);
    return fen_set_last_error(FEN_ESTATE);
  }
  fen_array_node* node = &a->nodes[index];
  // Pushing the same node twice would later hand one element to two users.
  if (!node->in_use) {
    fen_errout_verbose("Warning:4214 re-freeing an element in %s address:%p\n", a->name, element);
    return fen_set_last_error(FEN_ESTATE);
  }
  // The element returned last is the next one taken. The overwritten position lies below taken and
  // so held no free node.
  a->free_stack[--a->taken] = node;
  // The node keeps its own neighbours, so a walk standing on it still finds the element after it.
  if (node->prev != nullptr) {
    node->prev->next = node->next;
  } else {
    a->newest = node->next;
  }
  if (node->next != nullptr) {
    node->next->prev = node->prev;
  } else {
    a->oldest = node->prev;
  }
  node->in_use = 0;
  return fen_set_last_error(FEN_OK);
}

// Null means either an empty pool or a bad index; the last error tells them apart.
void* fen_array_first(int32_t pool) {
  fen_array* a = pool_of(pool);
  if (a == nullptr) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  fen_set_last_error(FEN_OK);
  return a->newest != nullptr ? a->newest->element : nullptr;
}

// Steps to the next older element. Freeing the current element before stepping works, but taking
// it again first rewrites its link to what was then the newest, and the walk starts over from
// there.
void* fen_array_next(int32_t pool, void* element) {
  fen_array* a = pool_of(pool);
  if (a == nullptr || element == nullptr) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  int32_t index = element_index(a, element);
  if (index < 0) {
    fen_set_last_error(FEN_ENOTELEMENT);
    return nullptr;
  }
  fen_set_last_error(FEN_OK);
  fen_array_node* next = a->nodes[index].next;
  return next != nullptr ? next->element : nullptr;
}

int32_t fen_array_index(int32_t pool, const void* element) {
  fen_array* a = pool_of(pool);
  if (a == nullptr) return fen_set_last_error(FEN_EINVAL);
  int32_t index = element_index(a, element);
  if (index < 0) return fen_set_last_error(FEN_ENOTELEMENT);
  fen_set_last_error(FEN_OK);
  return index;
}

// Answers the element whether or not it is in use, unlike fen_array_used_element.
void* fen_array_element(int32_t pool, int32_t index) {
  fen_array* a = pool_of(pool);
  if (a == nullptr || index < 0 || index >= a->count) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  fen_set_last_error(FEN_OK);
  return a->nodes[index].element;
}

void* fen_array_used_element(int32_t pool, int32_t index) {
  fen_array* a = pool_of(pool);
  if (a == nullptr || index < 0 || index >= a->count) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  fen_set_last_error(FEN_OK);
  // A free element gives null with the last error at FEN_OK, so null alone does not mean a bad
  // index.
  return a->nodes[index].in_use ? a->nodes[index].element : nullptr;
}

int32_t fen_array_element_size(int32_t pool) {
  fen_array* a = pool_of(pool);
  if (a == nullptr) return fen_set_last_error(FEN_EINVAL);
  fen_set_last_error(FEN_OK);
  return static_cast<int32_t>(a->element_size);
}

// Leaves the last error untouched. The pointer is into the table and dies with it.
const fen_array* fen_array_get(int32_t pool) { return pool_of(pool); }

// A block must be released by the partner of the function that allocated it, so change hooks only
// while no blocks are outstanding.
void fen_set_alloc_hooks(fen_malloc_hook allocate, fen_realloc_hook reallocate, fen_free_hook release) {
  allocate_hook = allocate != nullptr ? allocate : std::malloc;
  reallocate_hook = reallocate != nullptr ? reallocate : std::realloc;
  release_hook = release != nullptr ? release : std::free;
}

void* fen_malloc(size_t bytes) {
  void* block = allocate_hook(bytes);
  fen_errout_verbose("Note:10220 malloc(%u) returns %p\n", static_cast<unsigned>(bytes), block);
  // The last error is FEN_OK even when the hook returned null, so callers must test the pointer
  // and set their own error.
  fen_set_last_error(FEN_OK);
  return block;
}

void fen_free(void* block) {
  fen_errout_verbose("Note:10221 free(%p)\n", block);
  release_hook(block);
  fen_set_last_error(FEN_OK);
}
