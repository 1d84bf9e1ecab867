// How the window model reads the layer's one clock: the time of timers and how long a blocking
// wait may last before the next timer is due.
#pragma once

#include <cstdint>

namespace plat::ui {

std::uint64_t NowMs();
// poll() time-out for a wait until the layer time `deadline`: real ms left, or -1 when real time does
// not move the clock (frozen) and only a skip can reach it.
int WaitTimeoutMs(std::uint64_t deadline);
// Registers the "handle every message until idle" function that a skip on this thread runs at each
// deadline (once).
void RegisterSkipPump();

}  // namespace plat::ui
