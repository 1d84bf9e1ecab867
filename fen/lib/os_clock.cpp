// The library clock (seconds for activity and time-outs, microseconds for latencies), random
// numbers and bounded formatting.
#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "fen/lib/osdep.h"

namespace {

void system_clock(int32_t* seconds, int32_t* milliseconds) {
  timeval now{};
  gettimeofday(&now, nullptr);
  *seconds = static_cast<int32_t>(now.tv_sec);
  *milliseconds = static_cast<int32_t>(now.tv_usec / 1000);
}

fen_clock_source clock_source = system_clock;
int32_t clock_seconds = 0;
uint64_t clock_microseconds = 0;

}  // namespace

void fen_os_set_clock(fen_clock_source source) { clock_source = source != nullptr ? source : system_clock; }

void fen_update_time() {
  int32_t seconds = 0;
  int32_t milliseconds = 0;
  clock_source(&seconds, &milliseconds);
  clock_seconds = seconds;
  clock_microseconds = static_cast<uint64_t>(static_cast<uint32_t>(seconds)) * 1000000u +
                       static_cast<uint64_t>(milliseconds) * 1000u;
}

int32_t fen_time_sec() { return clock_seconds; }
uint64_t fen_time_usec() { return clock_microseconds; }

// The C library's numbers of the system the library came from have 15 bits.
int fen_rand() { return std::rand() & 0x7FFF; }

int fen_snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return result;
}
