// A signalled flag whose waits run on the layer clock: the state behind events, thread handles and
// (in other modules) process handles.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/types.h"

namespace plat {

class Signal {
 public:
  // A manual-reset signal stays set until Reset(); an auto-reset one releases one waiter.
  Signal(bool manualReset, bool initiallySet) noexcept : manual_(manualReset), set_(initiallySet) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // True when signalled within ms of layer time (INFINITE: no limit); an auto-reset signal is
  // taken by the waiter it releases.
  bool Wait(DWORD ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  const bool manual_;
  bool set_;
};

}  // namespace plat
