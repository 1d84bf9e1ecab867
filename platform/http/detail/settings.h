// What a request carries from its session and connection: agent, proxy, credentials, time-outs.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/base/types.h"
#include "platform/http/http_limits.h"
#include "platform/http/wininet.h"

namespace plat::http {

class ConnectionPool;

// Idle time-outs in ms; 0 and INFINITE mean none.
struct Timeouts {
  DWORD connect = kDefaultTimeoutMs;
  DWORD send = kDefaultTimeoutMs;
  DWORD receive = kDefaultTimeoutMs;

  // The slot of a time-out option (2, 5, 6), null for any other option.
  DWORD* Slot(DWORD option) noexcept;
  const DWORD* Slot(DWORD option) const noexcept;
};

struct Credentials {
  std::string user;
  std::string password;
  bool Present() const noexcept { return !user.empty() || !password.empty(); }
};

enum class Access { Preconfig, Direct, Named };

struct ProxySetting {
  Access access = Access::Preconfig;
  std::string named;  // "host:port" for Access::Named
};

// Everything one request needs, copied when it is opened, so that it lives on its own.
struct RequestSettings {
  DWORD_PTR context = 1;
  std::string agent;  // the User-Agent bytes; empty sends none
  ProxySetting proxy;
  Credentials proxyCredentials;
  std::string server;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  Credentials serverCredentials;
  // The connection's kept-alive connections, which the request's exchanges use and give back.
  std::shared_ptr<ConnectionPool> pool;
  Timeouts timeouts;
  std::string object;  // as the caller gave it
  // The caller's flag that ends the request's waits with ERROR_INTERNET_OPERATION_CANCELLED.
  const std::atomic<BOOL>* stop = nullptr;
};

// A failure inside the layer; the public classes turn it into a CInternetException.
struct Failure {
  DWORD error;
};

[[noreturn]] inline void Fail(DWORD error) { throw Failure{error}; }

}  // namespace plat::http
