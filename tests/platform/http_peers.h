// Fixtures of the HTTP tests: the logging loopback server and forward proxy of tests/peers (run
// as child processes), environment guards and a one-call GET.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http.h"
#include "support/temp_home.h"

namespace httptest {

// One event of a peer's log.
struct PeerEvent {
  std::string event;  // "accept", "request", "eof"
  int conn = 0;
  std::string head;   // the raw request head of a "request"
};

// A Python peer listening on 127.0.0.1; stopped when the object dies.
class Peer {
 public:
  Peer(const std::string& script, const std::vector<std::string>& args);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  INTERNET_PORT port() const noexcept { return port_; }
  std::vector<PeerEvent> Events() const;
  int Connections() const;
  std::vector<std::string> Requests() const;  // the request heads, in arrival order
  // Waits (real time, up to 5 s) until an event of that kind is logged for the connection.
  bool WaitFor(const std::string& event, int conn) const;

 private:
  testsupport::TempDir dir_;
  std::string log_;
  pid_t pid_ = -1;
  INTERNET_PORT port_ = 0;
};

class Origin : public Peer {
 public:
  Origin() : Peer("http_origin.py", {}) {}
  std::string Url(const std::string& object) const;
};

class Proxy : public Peer {
 public:
  explicit Proxy(const std::optional<std::string>& auth = std::nullopt);
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port()); }
};

// The body of the origin's /bytes/N.
std::string Pattern(std::size_t n);

// A port on 127.0.0.1 where nothing listens.
INTERNET_PORT ClosedPort();

// Sets and unsets environment variables, restoring them all on destruction. It starts by
// clearing every proxy variable, so tests never depend on the machine's.
class EnvGuard {
 public:
  EnvGuard();
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  void Set(const std::string& name, const std::string& value);
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

// A logging server and a direct session to it, with no proxy variable set.
class OriginTest : public ::testing::Test {
 protected:
  std::unique_ptr<CHttpConnection> Connect() {
    return std::unique_ptr<CHttpConnection>(session_.GetHttpConnection("127.0.0.1", origin_.port()));
  }

  EnvGuard env_;
  Origin origin_;
  CInternetSession session_{"t", 1, INTERNET_OPEN_TYPE_DIRECT};
};

// What one GET came to.
struct Outcome {
  DWORD status = 0;
  std::optional<DWORD> length;  // QueryInfo's Content-Length
  std::string body;
  DWORD error = 0;               // the CInternetException's number, 0 for none
  bool failedAtSend = false;
  std::vector<UINT> reads;       // the size of every Read, the final 0 included
};

// Opens a GET for object on the connection, lets prepare set the request up, sends it and reads
// the body with reads of readSize bytes until 0.
Outcome Fetch(CHttpConnection& connection, const std::string& object, UINT readSize = 102400,
              const std::function<void(CHttpFile&)>& prepare = {});

// A request head in the exact bytes expected: the request line, then the header lines.
std::string Head(const std::string& requestLine, const std::vector<std::string>& headers);

}  // namespace httptest
