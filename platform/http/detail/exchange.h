// One request and its response: a libcurl easy handle in a multi handle lent by the connection's
// pool (whose kept-alive connection it may reuse), driven only from the calling thread, inside
// AwaitHead and Read. Nothing runs in the background: between calls the connection simply waits
// (or pauses, once kMaxBufferedBody bytes of body are waiting to be read).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/detail/body_buffer.h"
#include "platform/http/detail/connection_pool.h"
#include "platform/http/detail/low_speed.h"
#include "platform/http/detail/proxy_route.h"
#include "platform/http/detail/response_head.h"
#include "platform/http/detail/settings.h"
#include "platform/time/clock.h"

namespace plat::http {

class Exchange {
 public:
  struct Plan {
    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string target;                // the request line's target
    std::optional<ProxyRoute> proxy;   // none: straight to the host
    std::string agent;                 // empty: no User-Agent
    std::vector<std::string> headers;  // Authorization, Proxy-Authorization
    // Where the connection comes from and goes back to; none: a connection of its own, closed
    // after the exchange.
    std::shared_ptr<ConnectionPool> pool;
  };
  // Asked at the end of each response head (interim 1xx heads excepted): true ends the exchange
  // there, without its body, because another exchange follows (a challenge or a redirect).
  using HeadCheck = std::function<bool(const ResponseHead&)>;

  // Prepares the handles; no traffic yet. `timeouts` must outlive the exchange; changes to it
  // apply from the next wait on. A set `stop` flag (the caller's, may be null) ends every wait.
  Exchange(const Plan& plan, const Timeouts& timeouts, const std::atomic<BOOL>* stop = nullptr);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Connects, sends and waits for a response head. True: the final head is in and its body
  // follows. False: `check` ended the exchange at the head. Throws Failure.
  bool AwaitHead(const HeadCheck& check);
  const ResponseHead& Head() const noexcept { return head_; }

  // Up to count body bytes: what has arrived, waiting only while nothing has; 0 is the end. A
  // failure is thrown once the bytes before it have been read.
  std::size_t Read(char* out, std::size_t count);

 private:
  enum class Stage { Head, Body, StoppedAtHead };

  using MultiDeleter = CurlMultiDeleter;
  struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
  };
  struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
  };
  struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
  };

  static std::size_t HeaderThunk(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t BodyThunk(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static int ConnectedThunk(void* self, char* remoteIp, char* localIp, int remotePort, int localPort) noexcept;
  static curl_socket_t OpenSocketThunk(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept;

  void Configure(const Plan& plan);
  int OnConnected() noexcept;
  // Whether libcurl may go on with sending the request again after a kept-alive connection died.
  bool MaySendAgain() noexcept;
  std::size_t OnHeader(const char* data, std::size_t size);
  std::size_t OnBody(const char* data, std::size_t size);

  // Runs the transfer until ready() holds or the exchange is over; a passed idle deadline ends it
  // with a time-out.
  void Drive(const std::function<bool()>& ready);
  void CollectDone();
  void NoteRequestSent();
  clock::Millis IdleDeadline() const noexcept;
  bool StopRequested() const noexcept { return stop_ != nullptr && stop_->load(std::memory_order_acquire); }
  void Resume();
  bool Over() const noexcept { return bodyDone_ || error_.has_value(); }
  // Ends an exchange that is over; a body complete by its length lets libcurl see its end too, so
  // that the connection is kept for the next request.
  void Conclude();
  // Lets go of the handles. A connection whose exchange was not complete is closed; one that
  // can serve another request goes back to the pool with its multi handle.
  void End() noexcept;

  const Timeouts& timeouts_;
  std::shared_ptr<ConnectionPool> pool_;
  const std::atomic<BOOL>* stop_;
  LowSpeedWatch lowSpeed_;
  std::unique_ptr<CURLM, MultiDeleter> multi_;
  std::unique_ptr<CURLU, UrlDeleter> url_;
  std::unique_ptr<curl_slist, ListDeleter> headers_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  bool added_ = false;

  const HeadCheck* check_ = nullptr;
  Stage stage_ = Stage::Head;
  ResponseHead head_;
  bool connected_ = false;
  int connections_ = 0;  // connections the request was sent on: 2 once libcurl sent it again
  bool sent_ = false;
  clock::Millis lastActivity_ = 0;

  std::optional<ULONGLONG> bodyLength_;
  ULONGLONG received_ = 0;
  bool bodyDone_ = false;
  std::optional<DWORD> error_;
  bool paused_ = false;
  BodyBuffer buffer_;
  // The caller's buffer while a Read waits: bytes go there first.
  char* sink_ = nullptr;
  std::size_t sinkRoom_ = 0;
  std::size_t sinkFilled_ = 0;
};

}  // namespace plat::http
