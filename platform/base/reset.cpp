// The registry of reset hooks.
#include "platform/base/reset_hooks.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Hooks are stored once each in order of registration, under a mutex, and RunResetHooks calls them
// from the back.
struct Hooks {
  std::mutex mutex;
  std::vector<void (*)()> list;
};

Hooks& TheHooks() {
  static Hooks* hooks = new Hooks;  // modules register from static constructors
  return *hooks;
}

}  // namespace

namespace plat::detail {

void AddResetHook(void (*hook)()) {
  if (hook == nullptr) return;
  Hooks& h = TheHooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (std::find(h.list.begin(), h.list.end(), hook) == h.list.end()) h.list.push_back(hook);
}

void RunResetHooks() {
  std::vector<void (*)()> hooks;
  {
    Hooks& h = TheHooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The hooks run from a copy with the lock released, since a hook that called AddResetHook
    // would otherwise block on the mutex. One added that way waits for the next run.
    hooks = h.list;
  }
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

}  // namespace plat::detail
