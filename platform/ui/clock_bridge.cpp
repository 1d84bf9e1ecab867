/*
 * Ties the window model to the layer's clock: it turns a deadline into a wait time and hands the
 * clock two hooks, the message pump and the earliest timer deadline.
 */
#include "platform/ui/clock_bridge.h"

#include <climits>

#include "platform/time/clock.h"
#include "platform/ui/message_queue.h"

namespace plat::ui {

std::uint64_t EarliestTimerDeadline();  // message_queue.cpp

namespace {
void SkipPump() { PumpUntilIdle(false); }
clock::Millis TimerDeadline() { return EarliestTimerDeadline(); }
}  // namespace

std::uint64_t NowMs() { return clock::Now(); }

int WaitTimeoutMs(std::uint64_t deadline) {
  if (deadline == clock::kNever || clock::Mode() == ClockMode::Frozen) return -1;
  std::uint64_t now = clock::Now();
  if (deadline <= now) return 0;
  std::uint64_t left = deadline - now;
  // A longer wait is cut to INT_MAX, so the caller must compute it again.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void RegisterSkipPump() {
  static bool done = false;
  if (done) return;
  done = true;
  clock::SetPumpHook(&SkipPump);
  clock::SetDeadlineHook(&TimerDeadline);
}

}  // namespace plat::ui
