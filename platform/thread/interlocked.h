// Interlocked operations on 32-bit values (sequentially consistent).
#pragma once

#include "platform/base/types.h"

inline LONG InterlockedExchange(LONG volatile* target, LONG value) noexcept {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Answers the value before the addition.
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) noexcept {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Answer the new value.
inline LONG InterlockedIncrement(LONG volatile* target) noexcept {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* target) noexcept {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}
// Answers the value before; stores exchange only when it equalled comparand.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) noexcept {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
