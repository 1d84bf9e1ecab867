// Test control of the layer clock.
#include "platform/test/clock.h"

#include <stdexcept>

namespace plat::test {

void UseClock(ClockMode mode, DWORD startTick) { plat::clock::Configure({mode, startTick}); }

void Advance(DWORD ms) {
  if (!plat::clock::Skip(ms)) throw std::logic_error("plat::test::Advance needs the virtual or frozen clock");
}

}  // namespace plat::test
