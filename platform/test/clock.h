// Test control of the layer clock (see platform/time/clock.h).
#pragma once

#include "platform/base/types.h"
#include "platform/time/clock.h"

namespace plat::test {

// Restarts the clock at 0 in the given mode; GetTickCount() then starts at startTick.
void UseClock(ClockMode mode, DWORD startTick = 0);
// Skips the clock deadline by deadline (plat::clock::Skip); throws std::logic_error in real mode.
void Advance(DWORD ms);

}  // namespace plat::test
