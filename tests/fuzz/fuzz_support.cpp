// The fuzz targets run with HOME, the XDG folders and TMPDIR in a temporary folder, as every test;
// their loopback peers use plain sockets.
#include "fuzz_check.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>

#include "support/loopback_listener.h"
#include "support/temp_home.h"

namespace fuzzsupport {

void IsolateEnvironmentOnce() {
  static const bool isolated = [] {
    testsupport::IsolateEnvironment();
    return true;
  }();
  (void)isolated;
}

int ListenLoopback(uint16_t* port) {
  const int listener = testsupport::ListenOnLoopback(4, port);
  if (listener < 0 || *port == 0) std::abort();
  return listener;
}

int Pending(int fd) {
  int pending = 0;
  return fd >= 0 && ioctl(fd, FIONREAD, &pending) == 0 ? pending : 0;
}

int Unsent(int fd) {
  int unsent = 0;
  return fd >= 0 && ioctl(fd, SIOCOUTQNSD, &unsent) == 0 ? unsent : 0;
}

void WaitReadable(int fd, int ms) {
  pollfd entry{fd, POLLIN, 0};
  poll(&entry, 1, ms);
}

}  // namespace fuzzsupport
