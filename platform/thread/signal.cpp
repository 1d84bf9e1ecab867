// Signals waited on through the layer clock.
#include "platform/thread/signal.h"

#include "platform/time/clock.h"

namespace plat {

void Signal::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = true;
  // Wakes all waiters even for an auto-reset signal: the first to get the mutex clears set_, and
  // the others find it false and wait on.
  cv_.notify_all();
}

void Signal::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Signal::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Signal::Wait(DWORD ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool signalled = clock::WaitUntil(lock, cv_, clock::DeadlineAfter(ms), [this] { return set_; });
  // Cleared under the same lock as the check; a time-out leaves set_ alone.
  if (signalled && !manual_) set_ = false;
  return signalled;
}

}  // namespace plat
