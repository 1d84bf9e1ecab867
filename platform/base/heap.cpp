// The process heap: malloc'ed blocks, each remembered with the size asked for.
#include "platform/base/heap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"

namespace {

// Blocks come from malloc or calloc, and a map under a mutex records the size requested for each.
// HeapAlloc adds the record, HeapSize reads it and HeapFree removes it, so having a record is what
// marks a block as this heap's own.
struct Heap {
  std::mutex mutex;
  std::unordered_map<const void*, SIZE_T> sizes;
};

Heap& TheHeap() {
  static Heap* heap = new Heap;  // lives to the very end: blocks may be freed by late destructors
  return *heap;
}

HANDLE ProcessHeapHandle() noexcept {
  // Only the address matters: it is unique in the process and serves as the heap's handle.
  static int marker;
  return reinterpret_cast<HANDLE>(&marker);
}

}  // namespace

HANDLE GetProcessHeap() noexcept { return ProcessHeapHandle(); }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) noexcept {
  if (heap != ProcessHeapHandle()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (plat::fault::Hit("HeapAlloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A request for 0 bytes allocates 1, because malloc(0) may return null and look like a failure.
  // The record still says 0.
  void* block = (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    Heap& h = TheHeap();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.sizes.emplace(block, bytes);
  } catch (...) {
    // HeapFree would refuse a block without a record, so it is released here and the call fails.
    std::free(block);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) noexcept {
  if (block == nullptr) return TRUE;
  Heap& h = TheHeap();
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    // The heap handle is tested first, so a wrong one leaves the record in place.
    if (heap != ProcessHeapHandle() || h.sizes.erase(block) == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  // The record must be gone before this: once freed, the address can be given to another thread,
  // whose emplace would keep the old size.
  std::free(block);
  return TRUE;
}

SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block) noexcept {
  Heap& h = TheHeap();
  std::lock_guard<std::mutex> lock(h.mutex);
  auto it = h.sizes.find(block);
  if (heap != ProcessHeapHandle() || it == h.sizes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return it->second;
}
