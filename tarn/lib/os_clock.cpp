// The library's clock in whole seconds; tests put a virtual clock in its place.
#include <ctime>

#include "tarn/lib/os.h"

namespace {

tarn_clock_fn g_clock = nullptr;

}  // namespace

// A monotonic clock: idle time-outs and handle serials must not jump with the wall clock.
int64_t tarn_time_seconds() {
  if (g_clock != nullptr) return g_clock();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec);
}

void tarn_set_clock(tarn_clock_fn clock) { g_clock = clock; }
