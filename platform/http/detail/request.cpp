// Requests: challenges, redirects and the proxy choice per exchange.
#include "platform/http/detail/request.h"

#include "platform/http/detail/auth.h"
#include "platform/http/detail/exchange.h"
#include "platform/http/detail/proxy_route.h"
#include "platform/http/detail/request_target.h"
#include "platform/http/http_limits.h"

namespace plat::http {
namespace {

// Carries out one Send as a chain of exchanges. Each turn of the loop chooses the proxy for the
// current hop, builds a plan and waits for a head, and the check passed to AwaitHead decides
// whether that head is final or calls for credentials or a new hop. The final exchange is kept in
// exchange_, which the status, length and body calls draw on. After Close, both Send and Read
// fail.
bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool SameHostIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Request::Request(RequestSettings settings) : settings_(std::move(settings)) {}

Request::~Request() = default;

void Request::Send() {
  if (closed_) Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // The previous response goes first, so a Send that throws leaves no old status or body to be
  // read.
  exchange_.reset();
  if (settings_.server.empty()) Fail(ERROR_INTERNET_INVALID_URL);

  Hop hop{settings_.server, settings_.port, settings_.object};
  // Both flags last for the whole Send, redirects included, and are never reset. Together with the
  // redirect limit they bound the loop.
  bool serverChallenged = false;
  bool proxyChallenged = false;
  int redirects = 0;
  for (;;) {
    // Chosen anew for each hop, as a redirect may lead to a host that no_proxy treats differently.
    std::optional<ProxyRoute> route = ChooseProxy(settings_.proxy, hop.host);
    // With a proxy it is the proxy's name that gets looked up, so that is the name tested.
    if (IsReservedInvalidName(route ? route->host : hop.host)) Fail(ERROR_INTERNET_NAME_NOT_RESOLVED);
    bool httpProxy = route && route->absoluteForm;
    // Server credentials belong to the connection's own server and nowhere else.
    bool ownServer = hop.port == settings_.port && SameHostIgnoringCase(hop.host, settings_.server);

    Exchange::Plan plan;
    plan.host = hop.host;
    plan.port = hop.port;
    plan.target = httpProxy ? AbsoluteTarget(hop) : EncodeObject(hop.object);
    plan.proxy = route;
    plan.agent = settings_.agent;
    plan.pool = settings_.pool;
    // Credentials wait for a challenge. After it, each later hop to the own server carries them
    // unasked, while a hop elsewhere goes without.
    if (serverChallenged && ownServer) plan.headers.push_back("Authorization: " + BasicAuthorization(settings_.serverCredentials));
    if (proxyChallenged && httpProxy) plan.headers.push_back("Proxy-Authorization: " + BasicAuthorization(settings_.proxyCredentials));

    enum class Next { ServerCredentials, ProxyCredentials, Redirect };
    Next next = Next::Redirect;
    std::optional<Hop> redirectTo;
    Exchange::HeadCheck check = [&](const ResponseHead& head) {
      // A second 401 fails the serverChallenged test and so becomes the final response, body
      // included. The 407 case works the same way.
      if (head.status == 401 && ownServer && !serverChallenged && settings_.serverCredentials.Present() &&
          OffersBasic(head.Values("WWW-Authenticate"))) {
        next = Next::ServerCredentials;
        return true;
      }
      if (head.status == 407 && httpProxy && !proxyChallenged && settings_.proxyCredentials.Present() &&
          OffersBasic(head.Values("Proxy-Authenticate"))) {
        next = Next::ProxyCredentials;
        return true;
      }
      // Past the limit, or without a usable Location, the redirect response itself is handed to
      // the caller as final.
      if (IsRedirect(head.status) && redirects < kMaxRedirects) {
        if (const std::string* location = head.First("Location")) redirectTo = ResolveRedirect(hop, *location);
        if (redirectTo) {
          next = Next::Redirect;
          return true;
        }
      }
      return false;
    };

    auto exchange = std::make_unique<Exchange>(plan, settings_.timeouts, settings_.stop);
    if (exchange->AwaitHead(check)) {
      exchange_ = std::move(exchange);
      return;
    }
    // AwaitHead returns false only after check returned true, so next is set and, for a redirect,
    // redirectTo holds a value.
    switch (next) {
      case Next::ServerCredentials: serverChallenged = true; break;
      case Next::ProxyCredentials: proxyChallenged = true; break;
      case Next::Redirect:
        hop = std::move(*redirectTo);
        ++redirects;
        break;
    }
  }
}

std::optional<DWORD> Request::StatusCode() const {
  if (!exchange_) return std::nullopt;
  return exchange_->Head().status;
}

std::optional<DWORD> Request::ContentLength() const {
  if (!exchange_) return std::nullopt;
  return exchange_->Head().ContentLength();
}

std::size_t Request::Read(void* out, std::size_t count) {
  if (closed_ || !exchange_) Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // Answered here because a 0 from the exchange means the end of the body, and asking it might
  // wait.
  if (count == 0) return 0;
  return exchange_->Read(static_cast<char*>(out), count);
}

void Request::Close() noexcept {
  exchange_.reset();
  closed_ = true;
}

}  // namespace plat::http
