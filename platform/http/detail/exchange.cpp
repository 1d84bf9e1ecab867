// The pull adapter over libcurl.
#include "platform/http/detail/exchange.h"

#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/http/detail/curl_errors.h"
#include "platform/http/http_limits.h"

namespace plat::http {
namespace {

// A skip of the virtual or frozen clock wakes nobody, so waits are cut into slices this long to
// notice it; real time needs no slices.
constexpr clock::Millis kSkipPollMs = 10;
constexpr clock::Millis kLongestPollMs = 1000;

void EnsureCurl() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ready) Fail(ERROR_INTERNET_INTERNAL_ERROR);
}

template <class Value>
void Set(CURL* easy, CURLoption option, Value value) {
  if (curl_easy_setopt(easy, option, value) != CURLE_OK) Fail(ERROR_INTERNET_INTERNAL_ERROR);
}

}  // namespace

Exchange::Exchange(const Plan& plan, const Timeouts& timeouts, const std::atomic<BOOL>* stop)
    : timeouts_(timeouts), pool_(plan.pool), stop_(stop) {
  EnsureCurl();
  multi_ = pool_ ? pool_->Lend() : CurlMulti(curl_multi_init());
  url_.reset(curl_url());
  easy_.reset(curl_easy_init());
  if (!multi_ || !url_ || !easy_) Fail(ERROR_INTERNET_INTERNAL_ERROR);
  Configure(plan);
  if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) Fail(ERROR_INTERNET_INTERNAL_ERROR);
  added_ = true;
}

Exchange::~Exchange() { End(); }

void Exchange::Configure(const Plan& plan) {
  // libcurl is given only the origin; the request line's target is ours, byte for byte.
  std::string port = std::to_string(plan.port);
  if (curl_url_set(url_.get(), CURLUPART_SCHEME, "http", 0) != CURLUE_OK ||
      curl_url_set(url_.get(), CURLUPART_HOST, plan.host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url_.get(), CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url_.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK) {
    Fail(ERROR_INTERNET_INVALID_URL);
  }

  // Only what the servers have always seen: libcurl's Accept and Proxy-Connection are removed.
  std::vector<std::string> lines = {"Accept:", "Proxy-Connection:"};
  lines.insert(lines.end(), plan.headers.begin(), plan.headers.end());
  for (const std::string& line : lines) {
    curl_slist* grown = curl_slist_append(headers_.get(), line.c_str());
    if (grown == nullptr) Fail(ERROR_INTERNET_INTERNAL_ERROR);
    headers_.release();
    headers_.reset(grown);
  }

  CURL* easy = easy_.get();
  Set(easy, CURLOPT_NOSIGNAL, 1L);
  Set(easy, CURLOPT_CURLU, url_.get());
  Set(easy, CURLOPT_REQUEST_TARGET, plan.target.c_str());
  Set(easy, CURLOPT_PROTOCOLS_STR, "http");
  Set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // An empty proxy text makes libcurl ignore the environment; the choice is already made.
  Set(easy, CURLOPT_PROXY, plan.proxy ? plan.proxy->url.c_str() : "");
  Set(easy, CURLOPT_NOPROXY, "");
  if (!plan.agent.empty()) Set(easy, CURLOPT_USERAGENT, plan.agent.c_str());
  Set(easy, CURLOPT_HTTPHEADER, headers_.get());
  // libcurl frames the body by its Content-Length, so that the connection can be kept after it:
  // a length that is not a number leaves the body's end unknown, and the response is refused.
  Set(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // The idle time-outs run on the layer clock; libcurl's own connect limit must never come first.
  Set(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
  // A name look-up given up on a time-out is abandoned, not waited for.
  Set(easy, CURLOPT_QUICK_EXIT, 1L);
  Set(easy, CURLOPT_HEADERFUNCTION, &Exchange::HeaderThunk);
  Set(easy, CURLOPT_HEADERDATA, this);
  Set(easy, CURLOPT_WRITEFUNCTION, &Exchange::BodyThunk);
  Set(easy, CURLOPT_WRITEDATA, this);
  Set(easy, CURLOPT_PREREQFUNCTION, &Exchange::ConnectedThunk);
  Set(easy, CURLOPT_PREREQDATA, this);
  Set(easy, CURLOPT_OPENSOCKETFUNCTION, &Exchange::OpenSocketThunk);
  Set(easy, CURLOPT_OPENSOCKETDATA, this);
}

std::size_t Exchange::HeaderThunk(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<Exchange*>(self)->OnHeader(data, size * count);
  } catch (...) {
    static_cast<Exchange*>(self)->error_ = ERROR_INTERNET_INTERNAL_ERROR;
    return 0;
  }
}

std::size_t Exchange::BodyThunk(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  try {
    return static_cast<Exchange*>(self)->OnBody(data, size * count);
  } catch (...) {
    static_cast<Exchange*>(self)->error_ = ERROR_INTERNET_INTERNAL_ERROR;
    return 0;
  }
}

int Exchange::ConnectedThunk(void* self, char*, char*, int, int) noexcept {
  return static_cast<Exchange*>(self)->OnConnected();
}

curl_socket_t Exchange::OpenSocketThunk(void* self, curlsocktype, curl_sockaddr* address) noexcept {
  // A socket wanted once the request had a connection is for sending it again: not even the
  // connection is made when that is not allowed.
  auto* exchange = static_cast<Exchange*>(self);
  if (exchange->connections_ > 0 && !exchange->MaySendAgain()) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int Exchange::OnConnected() noexcept {
  if (connections_ > 0 && !MaySendAgain()) return CURL_PREREQFUNC_ABORT;
  ++connections_;
  connected_ = true;
  lastActivity_ = clock::Now();
  return CURL_PREREQFUNC_OK;
}

bool Exchange::MaySendAgain() noexcept {
  // libcurl sends again, on another connection, when a kept-alive one died before any answer. That
  // is allowed once, and only when nothing of the request went out on the dead one: a server that
  // received a request may have acted on it, and sending it again is the caller's decision.
  long sent = 0;
  bool nothingSent = curl_easy_getinfo(easy_.get(), CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent == 0;
  if (connections_ == 1 && nothingSent) return true;
  error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  return false;
}

std::size_t Exchange::OnHeader(const char* data, std::size_t size) {
  lastActivity_ = clock::Now();
  lowSpeed_.Arrived(size);
  if (stage_ != Stage::Head) return size;  // trailers of a chunked body
  std::string_view line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.empty()) {
    head_.AddLine(line);
    return size;
  }
  if (head_.status >= 100 && head_.status < 200) {
    head_ = ResponseHead{};
    return size;
  }
  if (check_ != nullptr && (*check_)(head_)) {
    stage_ = Stage::StoppedAtHead;
    return 0;  // ends the transfer here
  }
  stage_ = Stage::Body;
  // The body is judged on its own bytes: a quick head earns no credit for a stalled body.
  lowSpeed_ = LowSpeedWatch{};
  bodyLength_ = head_.BodyLength();
  if (bodyLength_ == 0u) bodyDone_ = true;
  return size;
}

std::size_t Exchange::OnBody(const char* data, std::size_t size) {
  lastActivity_ = clock::Now();
  if (stage_ != Stage::Body || bodyDone_) return 0;
  std::size_t wanted = size;
  if (bodyLength_ && *bodyLength_ - received_ < wanted) wanted = static_cast<std::size_t>(*bodyLength_ - received_);

  std::size_t toSink = sink_ != nullptr ? std::min(wanted, sinkRoom_ - sinkFilled_) : 0;
  std::size_t toBuffer = wanted - toSink;
  // A waiting Read has emptied the buffer first, so pausing never strands bytes half-taken.
  if (toSink == 0 && !buffer_.empty() && buffer_.size() + toBuffer > kMaxBufferedBody) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (toSink > 0) {
    std::memcpy(sink_ + sinkFilled_, data, toSink);
    sinkFilled_ += toSink;
  }
  buffer_.Append(data + toSink, toBuffer);
  received_ += wanted;
  lowSpeed_.Arrived(wanted);
  if (bodyLength_ && received_ == *bodyLength_) bodyDone_ = true;
  return wanted;  // less than size ends the transfer: bytes beyond the announced length are not body
}

bool Exchange::AwaitHead(const HeadCheck& check) {
  check_ = &check;
  Drive([this] { return stage_ != Stage::Head; });
  check_ = nullptr;
  switch (stage_) {
    case Stage::StoppedAtHead:
      End();
      return false;
    case Stage::Head:
      End();
      Fail(error_.value_or(ERROR_HTTP_INVALID_SERVER_RESPONSE));
    case Stage::Body:
      if (Over()) Conclude();
      return true;
  }
  return true;
}

std::size_t Exchange::Read(char* out, std::size_t count) {
  std::size_t got = buffer_.Take(out, count);
  if (got < count && !Over()) {
    // What the connection holds already comes too; the wait lasts only while nothing has come,
    // so that a caller sees its progress, and its own stop flag, as the bytes arrive.
    sink_ = out + got;
    sinkRoom_ = count - got;
    sinkFilled_ = 0;
    Resume();
    Drive([this, got] { return got + sinkFilled_ > 0 || sinkFilled_ == sinkRoom_ || Over(); });
    got += sinkFilled_;
    sink_ = nullptr;
  }
  if (Over()) Conclude();
  if (got == 0 && error_) Fail(*error_);
  return got;
}

void Exchange::Resume() {
  if (!paused_ || !easy_) return;
  paused_ = false;
  // May hand the held bytes to OnBody at once.
  if (curl_easy_pause(easy_.get(), CURLPAUSE_CONT) != CURLE_OK) error_ = ERROR_INTERNET_INTERNAL_ERROR;
}

void Exchange::Drive(const std::function<bool()>& ready) {
  lastActivity_ = clock::Now();
  clock::Millis lastLook = lastActivity_;
  while (added_) {
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
      error_ = ERROR_INTERNET_INTERNAL_ERROR;
      End();
      return;
    }
    NoteRequestSent();
    CollectDone();
    if (!added_) return;
    // Only the wait for the answer counts towards the low-speed limit, not the connect or send;
    // the time up to a pass that brought bytes counts too, or a skipped clock would go unseen.
    clock::Millis now = clock::Now();
    const bool tooSlow = sent_ && !Over() && stage_ != Stage::StoppedAtHead && lowSpeed_.Waited(now - lastLook);
    lastLook = now;
    if (tooSlow) {
      error_ = ERROR_INTERNET_TIMEOUT;
      End();
      return;
    }
    if (ready()) return;

    if (StopRequested()) {
      error_ = ERROR_INTERNET_OPERATION_CANCELLED;
      End();
      return;
    }
    clock::Millis deadline = IdleDeadline();
    if (deadline != clock::kNever && now >= deadline) {
      error_ = ERROR_INTERNET_TIMEOUT;
      End();
      return;
    }
    long curlWait = -1;
    curl_multi_timeout(multi_.get(), &curlWait);
    clock::Millis wait = curlWait >= 0 ? static_cast<clock::Millis>(curlWait) : kLongestPollMs;
    wait = std::min(wait, kLongestPollMs);
    if (deadline != clock::kNever) wait = std::min(wait, deadline - now);
    if (stop_ != nullptr) wait = std::min<clock::Millis>(wait, kStopPollMs);
    if (clock::Mode() != ClockMode::Real) wait = std::min(wait, kSkipPollMs);
    curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  }
}

void Exchange::CollectDone() {
  int left = 0;
  bool done = false;
  CURLcode code = CURLE_OK;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg == CURLMSG_DONE) {
      done = true;
      code = message->data.result;
    }
  }
  if (!done) return;
  if (stage_ == Stage::StoppedAtHead || bodyDone_ || error_) {
    // ended by us, or already judged
  } else if (code != CURLE_OK) {
    error_ = ErrorFromCurl(code, connected_);
  } else if (stage_ == Stage::Head) {
    error_ = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  } else if (bodyLength_ && received_ < *bodyLength_) {
    error_ = ERROR_INTERNET_CONNECTION_ABORTED;
  } else {
    bodyDone_ = true;
  }
  End();
}

void Exchange::NoteRequestSent() {
  if (!connected_ || sent_ || !easy_) return;
  long bytes = 0;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_REQUEST_SIZE, &bytes) == CURLE_OK && bytes > 0) {
    sent_ = true;
    lastActivity_ = clock::Now();
  }
}

clock::Millis Exchange::IdleDeadline() const noexcept {
  DWORD limit = !connected_ ? timeouts_.connect : !sent_ ? timeouts_.send : timeouts_.receive;
  if (limit == 0 || limit == INFINITE) return clock::kNever;
  return lastActivity_ + limit;
}

void Exchange::Conclude() {
  if (added_ && bodyDone_ && !error_) {
    // The last bytes were taken from a pause, or the head announced no body: libcurl, framing the
    // body by the same length, completes the transfer in one pass without waiting.
    int running = 0;
    if (curl_multi_perform(multi_.get(), &running) == CURLM_OK) CollectDone();
  }
  End();
}

void Exchange::End() noexcept {
  // Removing a transfer that has not completed closes its connection; a completed one stays in
  // the multi handle's cache when the response allows it.
  if (added_) {
    curl_multi_remove_handle(multi_.get(), easy_.get());
    added_ = false;
  }
  easy_.reset();
  headers_.reset();
  url_.reset();
  if (pool_) {
    pool_->GiveBack(std::move(multi_));
  } else {
    multi_.reset();
  }
  paused_ = false;
}

}  // namespace plat::http
