// The fuzz targets run with HOME, the XDG folders and TMPDIR in a temporary folder, as every test;
// their loopback peers use plain sockets.
#include "fuzz_check.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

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
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  *port = ntohs(address.sin_port);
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
