// Byte counts summed from the file information, whose sizes come from the server: a sum that would
// pass 2^64 stays at the largest value instead of wrapping to a small one.
#pragma once

#include "platform/base/types.h"

inline constexpr ULONGLONG kSaturatedBytes = ~ULONGLONG{0};

inline ULONGLONG SaturatingAdd(ULONGLONG a, ULONGLONG b) { return b > kSaturatedBytes - a ? kSaturatedBytes : a + b; }

// A saturated count stands for more than it can hold, so nothing is taken off it.
inline ULONGLONG SaturatingSubtract(ULONGLONG a, ULONGLONG b) {
  if (a == kSaturatedBytes) return a;
  return b > a ? 0 : a - b;
}
