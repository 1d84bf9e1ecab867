// GLib's main context joined to the user-interface thread's wait: its descriptors and its next
// time-out (as a timer descriptor) go into the layer's poll, and its events are dispatched at the
// layer's paint points, so GTK never runs a loop of its own.
#pragma once

#include <glib.h>
#include <poll.h>

#include <vector>

namespace plat::gtk {

class MainContextBridge {
 public:
  MainContextBridge();
  ~MainContextBridge();
  MainContextBridge(const MainContextBridge&) = delete;
  MainContextBridge& operator=(const MainContextBridge&) = delete;

  // What GLib waits for now: its descriptors and a timer descriptor for its next time-out.
  void AddWaitFds(std::vector<pollfd>& fds);
  // Dispatches what is ready, without blocking; true when anything ran.
  bool Dispatch();

 private:
  void ArmTimer(int timeoutMs);

  int timerFd_ = -1;
  std::vector<GPollFD> gpolls_;
};

}  // namespace plat::gtk
