// Inside the layer: the kernel object behind a thread handle of ours.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/thread/signal.h"

namespace plat::detail {

class ThreadObject : public KernelObject {
 public:
  explicit ThreadObject(DWORD suspendCount) noexcept
      : KernelObject(HandleKind::Thread), suspendCount_(suspendCount) {}

  DWORD Wait(DWORD ms) override { return finished_.Wait(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  DWORD Resume() override;
  BOOL SetPriority(int priority) override;
  int GetPriority() override { return priority_.load(); }

  // On the new thread: blocks while suspended.
  void WaitUntilResumed();
  void Finish(DWORD exitCode);
  DWORD ExitCode() const noexcept { return exitCode_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable resumed_;
  DWORD suspendCount_;
  std::atomic<int> priority_{0};
  std::atomic<DWORD> exitCode_{STILL_ACTIVE};
  Signal finished_{true, false};
};

}  // namespace plat::detail
