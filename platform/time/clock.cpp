// The layer clock: real, virtual or frozen time, registered waits and skips.
#include "platform/time/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace plat::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;

// One registered wait. A skip that notifies it marks it busy so that the waiter does not leave
// (and take its mutex and condition variable with it) while being notified.
struct WaitNode {
  Millis deadline;
  std::mutex* mutex;
  std::condition_variable* cv;
  int busy = 0;
};

struct State {
  std::mutex mutex;                // guards waits and the busy counts; taken after a waiter's own
  std::condition_variable changed;  // a wait left or stopped being busy
  std::vector<WaitNode*> waits;
  std::atomic<ClockMode> mode{ClockMode::Real};
  std::atomic<std::int64_t> realStartNs{0};
  std::atomic<Millis> skipped{0};
  std::atomic<DWORD> startTick{0};
  std::atomic<PumpHook> pump{nullptr};
  std::atomic<DeadlineHook> deadlineHook{nullptr};
  std::atomic<std::thread::id> uiThread{};
};

std::int64_t SteadyNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

State& TheState() {
  static State* state = [] {
    auto* s = new State;  // waits may run in threads that outlive static destruction
    std::int64_t now = SteadyNs();
    s->realStartNs = now;
    s->startTick = static_cast<DWORD>(now / 1000000);
    return s;
  }();
  return *state;
}

Millis RealPart(const State& s) noexcept {
  if (s.mode.load() == ClockMode::Frozen) return 0;
  std::int64_t elapsed = SteadyNs() - s.realStartNs.load();
  return elapsed > 0 ? static_cast<Millis>(elapsed / 1000000) : 0;
}

// Notifies every registered wait that matches, under its own mutex, so that no wake-up is lost
// between its check of the time and its wait.
template <class Match>
std::vector<WaitNode*> Notify(State& s, Match match) {
  std::vector<WaitNode*> chosen;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (WaitNode* node : s.waits) {
      if (match(*node)) {
        ++node->busy;
        chosen.push_back(node);
      }
    }
  }
  for (WaitNode* node : chosen) {
    std::lock_guard<std::mutex> lock(*node->mutex);
    node->cv->notify_all();
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    for (WaitNode* node : chosen) --node->busy;
  }
  s.changed.notify_all();
  return chosen;
}

// Releases every wait due at `reached` and returns once all of them have woken.
void ReleaseDue(State& s, Millis reached) {
  auto due = [reached](const WaitNode& node) { return node.deadline <= reached; };
  Notify(s, due);
  std::unique_lock<std::mutex> lock(s.mutex);
  s.changed.wait(lock, [&] { return std::none_of(s.waits.begin(), s.waits.end(), [&](WaitNode* n) { return due(*n); }); });
}

bool SkipBy(Millis ms, bool pump) {
  State& s = TheState();
  if (s.mode.load() == ClockMode::Real) return false;
  const bool onUi = IsUserInterfaceThread();
  const Millis target = s.skipped.load() + ms;
  for (;;) {
    Millis uiNext = kNever;
    if (onUi) {
      if (DeadlineHook hook = s.deadlineHook.load()) uiNext = hook();
    }
    Millis reached;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      Millis real = RealPart(s);
      Millis now = real + s.skipped.load();
      Millis next = uiNext > now ? uiNext : kNever;
      for (WaitNode* node : s.waits) {
        if (node->deadline > now && node->deadline < next) next = node->deadline;
      }
      Millis newSkipped = target;
      if (next != kNever && next >= real && next - real < target) newSkipped = next - real;
      // Never backwards, even when another thread skipped further meanwhile.
      newSkipped = std::max(s.skipped.load(), newSkipped);
      s.skipped = newSkipped;
      reached = real + newSkipped;
    }
    ReleaseDue(s, reached);
    if (pump && onUi) {
      if (PumpHook hook = s.pump.load()) hook();
    }
    if (s.skipped.load() >= target) return true;
  }
}

}  // namespace

Millis Now() noexcept {
  State& s = TheState();
  return RealPart(s) + s.skipped.load();
}

ClockMode Mode() noexcept { return TheState().mode.load(); }

const char* ModeName(ClockMode mode) noexcept {
  switch (mode) {
    case ClockMode::Virtual:
      return "virtual";
    case ClockMode::Frozen:
      return "frozen";
    case ClockMode::Real:
      break;
  }
  return "real";
}

Millis DeadlineAfter(DWORD ms) noexcept { return ms == INFINITE ? kNever : Now() + ms; }

bool WaitStep(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Millis deadline) {
  if (deadline == kNever) {
    cv.wait(lock);
    return true;
  }
  State& s = TheState();
  WaitNode node{deadline, lock.mutex(), &cv};
  Millis remaining;
  {
    std::lock_guard<std::mutex> guard(s.mutex);
    Millis now = RealPart(s) + s.skipped.load();
    if (now >= deadline) return false;
    remaining = deadline - now;
    s.waits.push_back(&node);
  }
  if (s.mode.load() == ClockMode::Frozen) {
    cv.wait(lock);
  } else {
    // Real time moves the clock at least as fast as this; a skip or a notify ends it sooner.
    constexpr Millis kLongestSlice = 24ull * 3600 * 1000;
    cv.wait_for(lock, std::chrono::milliseconds(std::min(remaining, kLongestSlice)));
  }
  lock.unlock();
  {
    std::unique_lock<std::mutex> guard(s.mutex);
    s.changed.wait(guard, [&] { return node.busy == 0; });
    s.waits.erase(std::find(s.waits.begin(), s.waits.end(), &node));
  }
  s.changed.notify_all();
  lock.lock();
  return true;
}

void SetPumpHook(PumpHook hook) noexcept { TheState().pump = hook; }
void SetDeadlineHook(DeadlineHook hook) noexcept { TheState().deadlineHook = hook; }
void SetUserInterfaceThread() noexcept { TheState().uiThread = std::this_thread::get_id(); }
bool IsUserInterfaceThread() noexcept { return TheState().uiThread.load() == std::this_thread::get_id(); }

Millis NextDeadline() {
  State& s = TheState();
  Millis next = kNever;
  if (IsUserInterfaceThread()) {
    if (DeadlineHook hook = s.deadlineHook.load()) next = hook();
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  for (WaitNode* node : s.waits) next = std::min(next, node->deadline);
  return next;
}

std::size_t PendingWaitCount() {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.waits.size();
}

bool Skip(Millis ms) { return SkipBy(ms, true); }
bool SkipWithoutPumping(Millis ms) { return SkipBy(ms, false); }

std::optional<Setting> ParseSetting(std::string_view text, std::string* error) {
  Setting setting;
  std::string_view mode = text.substr(0, text.find(':'));
  std::optional<std::string_view> start;
  if (mode.size() < text.size()) start = text.substr(mode.size() + 1);
  bool good = true;
  if (mode == "real") {
    setting.mode = ClockMode::Real;
    good = !start.has_value();
  } else if (mode == "virtual" || mode == "frozen") {
    setting.mode = mode == "virtual" ? ClockMode::Virtual : ClockMode::Frozen;
    if (start.has_value()) {
      std::uint64_t value = 0;
      good = !start->empty() && start->size() <= 10;
      for (char c : *start) {
        if (c < '0' || c > '9') good = false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
      }
      good = good && value <= 0xFFFFFFFFull;
      if (good) setting.startTick = static_cast<DWORD>(value);
    }
  } else {
    good = false;
  }
  if (!good) {
    if (error != nullptr) {
      *error = "STARTER_CLOCK: bad value \"" + std::string(text) +
               "\" (expected real, virtual[:START] or frozen[:START], START a decimal tick)";
    }
    return std::nullopt;
  }
  return setting;
}

void Configure(const Setting& setting) {
  State& s = TheState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    std::int64_t now = SteadyNs();
    s.mode = setting.mode;
    s.realStartNs = now;
    s.skipped = 0;
    s.startTick = setting.startTick.value_or(setting.mode == ClockMode::Real ? static_cast<DWORD>(now / 1000000) : 0);
  }
  // Every wait measures its deadline anew against the restarted clock.
  Notify(s, [](const WaitNode&) { return true; });
}

bool ConfigureFromEnvironment(std::string* error) {
  const char* value = std::getenv("STARTER_CLOCK");
  if (value == nullptr) {
    Configure(Setting{});
    return true;
  }
  std::optional<Setting> setting = ParseSetting(value, error);
  if (!setting) return false;
  Configure(*setting);
  return true;
}

}  // namespace plat::clock

DWORD GetTickCount() noexcept {
  using namespace plat::clock;
  return static_cast<DWORD>(TheState().startTick.load() + Now());
}

void Sleep(DWORD milliseconds) {
  using namespace plat::clock;
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // Under the frozen clock nothing else could end a sleep of the user-interface thread: it moves
  // the clock itself, releasing earlier waits on the way, without handling messages.
  if (milliseconds != INFINITE && Mode() == plat::ClockMode::Frozen && IsUserInterfaceThread()) {
    SkipBy(milliseconds, false);
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock<std::mutex> lock(mutex);
  WaitUntil(lock, cv, DeadlineAfter(milliseconds), [] { return false; });
}
