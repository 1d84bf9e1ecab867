// The key in force for the scrambled proxy password.
#include <atomic>

#include "util/scrambler_constants.h"

namespace {
std::atomic<DWORD> g_proxyPasswordKey{kDefaultProxyPasswordKey};
}  // namespace

DWORD GetProxyPasswordKey() { return g_proxyPasswordKey.load(std::memory_order_relaxed); }

void SetProxyPasswordKey(DWORD key) { g_proxyPasswordKey.store(key, std::memory_order_relaxed); }
