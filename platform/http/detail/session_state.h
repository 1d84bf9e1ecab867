// What a session shares with its connections: read by OpenRequest on any thread, changed by the
// session's SetOption.
#pragma once

#include <mutex>

#include "platform/http/detail/settings.h"

namespace plat::http {

struct SessionState {
  mutable std::mutex mutex;
  std::string agent;  // wire bytes
  ProxySetting proxy;
  Credentials proxyCredentials;
  Timeouts timeouts;
};

}  // namespace plat::http
