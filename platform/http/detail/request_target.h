// The request target of one exchange: the object's bytes as they go on the request line, the
// absolute form for a proxy, and where a redirect leads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/wininet.h"

namespace plat::http {

// One server and object an exchange asks for; the object is kept as given.
struct Hop {
  std::string host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  std::string object;
};

// The object as it goes on the request line: bytes 0x00-0x20, 0x7F-0xFF, the characters "<>\^{|}
// and the back-quote percent-encoded in upper-case hex, everything else (% included) as it is;
// a leading "/" is supplied when the object lacks one.
std::string EncodeObject(std::string_view object);

// "host" or "host:port" as in the Host header: the port only when it is not 80.
std::string HostAndPort(const Hop& hop);

// The absolute form "http://host[:port]/object" that goes to a proxy.
std::string AbsoluteTarget(const Hop& hop);

// The hop a Location header leads to from `from`, resolved as a reference against the current
// URL; nothing when it is not an http URL or cannot be read.
std::optional<Hop> ResolveRedirect(const Hop& from, std::string_view location);

}  // namespace plat::http
