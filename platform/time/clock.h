// The one clock of the layer. GetTickCount, Sleep, timers, timed waits and idle time-outs all read
// it, so that tests can replace real time by a virtual one they skip.
//
// Modes (STARTER_CLOCK, or plat::test::UseClock in tests):
//   real     CLOCK_MONOTONIC.
//   virtual  real elapsed time plus every skip.
//   frozen   only skips move it; Sleep and timed waits end only when a skip reaches them.
//
// How another module uses it:
//
// (a) Layer time: plat::clock::Now() is the 64-bit layer time in ms since the clock started (the
//     trace's "t"); GetTickCount() is the start tick plus Now(), low 32 bits.
//
// (b) Waiting until a layer-time deadline, released by skips as well as by real time:
//       std::unique_lock<std::mutex> lock(mutex_);
//       bool ready = plat::clock::WaitUntil(lock, cv_, plat::clock::DeadlineAfter(ms),
//                                           [&] { return !queue_.empty(); });
//     The predicate is checked under the lock; false means the deadline passed first. Notify cv_
//     as usual when the state changes. kNever waits without a deadline. The waiter's mutex must
//     not be held by the thread that skips the clock.
//
// (c) The user-interface pump: plat::clock::SetPumpHook(fn) registers the function that handles
//     every posted message and due timer until idle and never blocks. A skip that runs on the
//     user-interface thread calls it at each deadline it reaches (and at its end).
//
// (d) Pending user-interface deadlines: plat::clock::SetDeadlineHook(fn) registers a function
//     answering the earliest pending deadline of the user-interface thread's timers (kNever for
//     none). A skip running on the user-interface thread steps to it as to every registered wait;
//     it is called only on that thread. plat::clock::NextDeadline() answers the earliest pending
//     deadline of all (waits, and the timers when asked on the user-interface thread).
//
// (e) plat::clock::SetUserInterfaceThread() marks the calling thread as the user-interface thread;
//     IsUserInterfaceThread() asks.
//
// Skips: plat::clock::Skip(ms) (test::Advance) moves the clock deadline by
// deadline up to now + ms: at each deadline it releases every wait that is due and waits until
// those waiters have woken, then pumps when on the user-interface thread. (A released worker runs
// on concurrently: a wait it starts afterwards counts from wherever the skip has got to by then.
// Skips on the user-interface thread, with the hooks, are exact.) In real mode a skip is
// refused (false). In frozen mode, Sleep on the user-interface thread skips the clock itself
// (without pumping): nothing else could ever end it. The script's "wait" skips without pumping,
// to one deadline at a time, so that the loop that runs (a modal loop, a nested wait) takes what
// falls due as it would in real time.
//
// Configuration: plat::clock::ConfigureFromEnvironment(&error) reads STARTER_CLOCK ("real",
// "virtual[:START]", "frozen[:START]", START the first tick in decimal); false with a text for a
// bad value, for which main exits with status 2. The clock then restarts at 0.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

enum class ClockMode { Real, Virtual, Frozen };

namespace clock {

using Millis = std::uint64_t;
inline constexpr Millis kNever = ~Millis{0};

// (a)
Millis Now() noexcept;
ClockMode Mode() noexcept;
const char* ModeName(ClockMode mode) noexcept;  // "real", "virtual", "frozen"
// Now() + ms; INFINITE gives kNever.
Millis DeadlineAfter(DWORD ms) noexcept;

// (b) One wait on cv, registered with the clock: false when the deadline has passed (checked
// first), true after a wake-up of any kind. WaitUntil is the loop callers want.
bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline);

template <class Predicate>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline,
               Predicate ready) {
  while (!ready()) {
    if (!WaitStep(lock, cv, deadline)) return ready();
  }
  return true;
}

// (c), (d), (e)
using PumpHook = void (*)();
using DeadlineHook = Millis (*)();
void SetPumpHook(PumpHook hook) noexcept;
void SetDeadlineHook(DeadlineHook hook) noexcept;
void SetUserInterfaceThread() noexcept;
bool IsUserInterfaceThread() noexcept;
Millis NextDeadline();
// How many waits with a deadline are registered now (tests wait for a worker to block).
std::size_t PendingWaitCount();

// Skips the clock by ms, deadline by deadline; false (nothing done) in real mode.
bool Skip(Millis ms);
// The same without handling any message on the way: what falls due is left to the loop that runs
// (the script's "wait", one deadline at a time).
bool SkipWithoutPumping(Millis ms);

// Configuration; the clock restarts at 0 with the given first tick. Without a start tick, real
// mode starts at the system's monotonic milliseconds and the others at 0.
struct Setting {
  ClockMode mode = ClockMode::Real;
  std::optional<DWORD> startTick;
};
std::optional<Setting> ParseSetting(std::string_view text, std::string* error);
void Configure(const Setting& setting);
bool ConfigureFromEnvironment(std::string* error);

}  // namespace clock
}  // namespace plat

// Clock milliseconds plus the start tick, low 32 bits.
DWORD GetTickCount() noexcept;
// Sleep(0) yields; INFINITE never returns.
void Sleep(DWORD milliseconds);
