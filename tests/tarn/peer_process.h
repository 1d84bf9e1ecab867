// Starts a test peer from tests/peers with the project's Python interpreter and talks to it
// through its standard output; the peer is stopped when the object dies.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tarntest {

class PeerProcess {
 public:
  PeerProcess(const std::string& script, const std::vector<std::string>& arguments);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The first line the peer prints, or "" after the time-out.
  std::string ReadLine(int timeout_ms = 5000);
  // The exit status, polling the Tarn library meanwhile; -1 when it did not end in time.
  int Wait(int timeout_ms = 10000);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
};

}  // namespace tarntest
