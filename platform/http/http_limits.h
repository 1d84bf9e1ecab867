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
// The low-speed limit: fewer than kLowSpeedWindowBytes bytes received in kLowSpeedWindowMs of waiting
// for them (under 1 byte a second) is a receive time-out, since the idle time-out restarts with
// every byte and would let a trickle hold a request for ever.
inline constexpr DWORD kLowSpeedWindowMs = 60000;
inline constexpr std::size_t kLowSpeedWindowBytes = 60;
// How often a wait looks at the request's stop flag, in ms of the layer clock.
inline constexpr DWORD kStopPollMs = 50;

}  // namespace plat::http
