// One HTTP request of a connection: the exchanges of one SendRequest (a challenge answered once,
// redirects followed) and the body of the last.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/http/detail/settings.h"

namespace plat::http {

class Exchange;

class Request {
 public:
  explicit Request(RequestSettings settings);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Sends the request, on a connection the previous requests kept alive when there is one, and
  // returns once the final response's head is in. Each call is one attempt: nothing is retried
  // behind the caller's back (a kept connection found dead before any of the request went out
  // is replaced once). Throws Failure.
  void Send();
  // The final response's status, and its Content-Length under the query rules.
  std::optional<DWORD> StatusCode() const;
  std::optional<DWORD> ContentLength() const;
  // Body bytes; see Exchange::Read. Throws Failure.
  std::size_t Read(void* out, std::size_t count);
  void Close() noexcept;

  bool IsOpen() const noexcept { return !closed_; }
  Timeouts& timeouts() noexcept { return settings_.timeouts; }
  // Applies from the next Send on.
  void SetStopFlag(const std::atomic<BOOL>* flag) noexcept { settings_.stop = flag; }
  const Timeouts& timeouts() const noexcept { return settings_.timeouts; }

 private:
  RequestSettings settings_;
  std::unique_ptr<Exchange> exchange_;
  bool closed_ = false;
};

}  // namespace plat::http
