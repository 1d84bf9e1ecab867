#include "platform/present/gtk/main_context.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace plat::gtk {
namespace {

// Enough for a burst of events; what is left is still ready at the next wait, which then does
// not block.
constexpr int kMaxIterations = 200;

}  // namespace

MainContextBridge::MainContextBridge() : timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

MainContextBridge::~MainContextBridge() {
  if (timerFd_ >= 0) close(timerFd_);
}

void MainContextBridge::ArmTimer(int timeoutMs) {
  if (timerFd_ < 0) return;
  itimerspec when{};
  if (timeoutMs >= 0) {
    // Zero would disarm the timer: a time-out already due fires after a nanosecond.
    when.it_value.tv_sec = timeoutMs / 1000;
    when.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L + 1;
  }
  timerfd_settime(timerFd_, 0, &when, nullptr);
}

void MainContextBridge::AddWaitFds(std::vector<pollfd>& fds) {
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return;
  gint priority = 0;
  // A source that is ready already (Xlib's queue holds events) makes the time-out 0.
  gboolean ready = g_main_context_prepare(context, &priority);
  gint timeout = -1;
  if (gpolls_.empty()) gpolls_.resize(8);
  for (;;) {
    gint n = g_main_context_query(context, priority, &timeout, gpolls_.data(), static_cast<gint>(gpolls_.size()));
    if (n <= static_cast<gint>(gpolls_.size())) {
      gpolls_.resize(static_cast<std::size_t>(n));
      break;
    }
    gpolls_.resize(static_cast<std::size_t>(n));
  }
  g_main_context_release(context);
  if (ready) timeout = 0;
  for (const GPollFD& p : gpolls_) fds.push_back({p.fd, static_cast<short>(p.events), 0});
  ArmTimer(timeout);
  if (timerFd_ >= 0) fds.push_back({timerFd_, POLLIN, 0});
}

bool MainContextBridge::Dispatch() {
  std::uint64_t expirations = 0;
  while (timerFd_ >= 0 && read(timerFd_, &expirations, sizeof expirations) > 0) {
  }
  bool any = false;
  for (int i = 0; i < kMaxIterations && g_main_context_iteration(nullptr, FALSE); ++i) any = true;
  return any;
}

}  // namespace plat::gtk
