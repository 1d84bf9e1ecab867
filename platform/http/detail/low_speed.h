// The low-speed limit of one exchange: the time spent waiting for the network, and the bytes that
// came in it, counted in windows of kLowSpeedWindowMs.
#pragma once

#include <cstddef>

#include "platform/http/http_limits.h"
#include "platform/time/clock.h"

namespace plat::http {

class LowSpeedWatch {
 public:
  void Arrived(std::size_t bytes) noexcept { bytes_ += bytes; }

  // Adds `ms` of waiting; true when a whole window has passed with too few bytes in it. Each
  // window starts afresh, so a transfer that once was fast earns no credit for a later stall.
  bool Waited(clock::Millis ms) noexcept {
    waited_ += ms;
    if (waited_ < kLowSpeedWindowMs) return false;
    const bool slow = bytes_ < kLowSpeedWindowBytes;
    waited_ = 0;
    bytes_ = 0;
    return slow;
  }

 private:
  clock::Millis waited_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace plat::http
