/*
 * Seeds the C library's generator from the tick count and scales its output to a range.
 */
#include "util/tick_random.h"

#include "platform/base/crt.h"
#include "platform/time/clock.h"

void SeedRandomFromTicks() { crt_srand(GetTickCount()); }

int RandomUpTo(int n) {
  long long r = crt_rand();
  return static_cast<int>(r * (static_cast<long long>(n) + 1) / (CRT_RAND_MAX + 1));
}
