// The process heap: blocks remember the size asked for; freeing an unknown block fails.
#pragma once

#include "platform/base/types.h"

#define HEAP_ZERO_MEMORY 0x00000008u

HANDLE GetProcessHeap() noexcept;
// Null on failure (fault point "HeapAlloc"; error 8).
LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) noexcept;
// A null block is accepted; a block the heap did not give gives FALSE with error 87.
BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) noexcept;
// The size asked for, or (SIZE_T)-1 for a block the heap did not give.
SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block) noexcept;
