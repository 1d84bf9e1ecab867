// The numbers the HTTP classes are built around.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace plat::http {

// Default of each idle time-out (connect, send, receive), in ms.
inline constexpr DWORD kDefaultTimeoutMs = 60000;
// Body bytes that arrive before the caller reads them wait here; beyond it the transfer pauses.
inline constexpr std::size_t kMaxBufferedBody = 256 * 1024;
// Redirects followed by one SendRequest.
inline constexpr int kMaxRedirects = 10;

}  // namespace plat::http
