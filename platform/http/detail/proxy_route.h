// Which proxy, if any, carries a request to a host: the session's access type, and for access 0
// the environment as libcurl reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/detail/settings.h"

namespace plat::http {

struct ProxyRoute {
  std::string url;    // what libcurl is given
  std::string host;   // the proxy's own name, which is looked up
  bool absoluteForm;  // an HTTP proxy: the request line carries the absolute URL
};

// A "host:port" text with a non-empty host and a port of 1 to 65535 (the host may be bracketed).
bool IsProxyText(std::string_view text);

// The route for a request to `host`, nothing for a direct connection.
//   Preconfig: no_proxy (else NO_PROXY) may exempt the host; then http_proxy, else all_proxy,
//              else ALL_PROXY. The upper-case HTTP_PROXY is never read. Empty values are unset.
//   Direct:    none, whatever the environment says.
//   Named:     the session's host:port as an HTTP proxy.
std::optional<ProxyRoute> ChooseProxy(const ProxySetting& setting, std::string_view host);

// libcurl's reading of a no_proxy list: "*" exempts every host; otherwise entries separated by
// commas (blanks around them ignored), a name matching itself and its sub-domains (leading and
// trailing dots ignored, case ignored), a numeric address matching itself or, as address/bits,
// by prefix.
bool ExemptFromProxy(std::string_view host, std::string_view noProxy);

// Names of the reserved top-level domain "invalid" never resolve; they are refused locally
// without asking a name server.
bool IsReservedInvalidName(std::string_view host);

}  // namespace plat::http
