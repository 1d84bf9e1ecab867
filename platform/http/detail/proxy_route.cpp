// Proxy choice per request.
#include "platform/http/detail/proxy_route.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat::http {
namespace {

// Picks the route of one request. ChooseProxy answers Direct and Named from the session's setting
// alone; for Preconfig it first holds the host against the no_proxy list with ExemptFromProxy,
// then has libcurl's URL parser split the proxy's URL. The form of the host decides how list
// entries are compared, as names or as addresses of one family. No state is kept, so a change of
// the environment shows at the next call.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The order of the names is their precedence: the first one set and not empty wins, and the later
// ones are not looked at.
std::optional<std::string> FirstEnvironment(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (std::optional<std::string> value = Environment(name)) return value;
  }
  return std::nullopt;
}

// Whether the first `bits` bits of two addresses of `size` bytes agree; 0 bits means all.
bool PrefixMatches(const unsigned char* a, const unsigned char* b, std::size_t size, unsigned bits) {
  if (bits == 0) bits = static_cast<unsigned>(size * 8);
  // A prefix longer than the address, such as /33 for IPv4, matches nothing; the check also keeps
  // memcmp inside the two arrays.
  if (bits > size * 8) return false;
  std::size_t whole = bits / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  unsigned rest = bits % 8;
  // Whole bytes are settled by now. Going on with all 128 bits of an IPv6 address would read
  // a[16], one past its end.
  if (rest == 0) return true;
  auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

bool AddressMatches(int family, const std::string& host, std::string_view token) {
  std::string pattern(token);
  unsigned bits = 0;
  if (std::size_t slash = pattern.find('/'); slash != std::string::npos) {
    bits = static_cast<unsigned>(std::strtoul(pattern.c_str() + slash + 1, nullptr, 10));
    pattern.resize(slash);
  }
  // The host comes here without its brackets, so the entry must lose them too. The prefix length
  // is already cut off, so "[fe80::]/10" works.
  if (family == AF_INET6 && pattern.size() >= 2 && pattern.front() == '[' && pattern.back() == ']') {
    pattern = pattern.substr(1, pattern.size() - 2);
  }
  std::array<unsigned char, 16> wanted{};
  std::array<unsigned char, 16> given{};
  // An entry that is a name, or an address of the other family, does not parse here and simply
  // fails to match.
  if (inet_pton(family, pattern.c_str(), wanted.data()) != 1) return false;
  if (inet_pton(family, host.c_str(), given.data()) != 1) return false;
  return PrefixMatches(wanted.data(), given.data(), family == AF_INET ? 4 : 16, bits);
}

bool NameMatches(std::string_view name, std::string_view token) {
  if (!token.empty() && token.back() == '.') token.remove_suffix(1);
  if (!token.empty() && token.front() == '.') token.remove_prefix(1);
  if (token.empty()) return false;
  if (token.size() == name.size()) return SameIgnoringCase(token, name);
  if (token.size() < name.size()) {
    return name[name.size() - token.size() - 1] == '.' && SameIgnoringCase(token, name.substr(name.size() - token.size()));
  }
  return false;
}

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// The scheme and host of a proxy named in the environment, read as libcurl reads it.
ProxyRoute RouteFromEnvironment(const std::string& value) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  char* scheme = nullptr;
  char* host = nullptr;
  // Guessing the scheme accepts a bare "proxy:3128"; the other flag accepts schemes this libcurl
  // build cannot speak, so parsing alone does not refuse them.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, value.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    Fail(ERROR_INTERNET_INVALID_URL);
  }
  std::string schemeText(scheme);
  curl_free(scheme);
  std::string hostText;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    hostText = host;
    curl_free(host);
  }
  // The prefix covers socks4, socks5h and the like. A SOCKS proxy only relays the connection, so
  // the request line keeps the form meant for the server.
  bool socks = schemeText.rfind("socks", 0) == 0;
  return ProxyRoute{value, hostText, !socks};
}

}  // namespace

bool IsProxyText(std::string_view text) {
  // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and "8080".
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  for (char c : host) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '/' || c == '@' || c == '?' || c == '#' || (c == ':' && !bracketed)) return false;
  }
  // Five digits give at most 99999, so value cannot overflow before the range check.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

std::optional<ProxyRoute> ChooseProxy(const ProxySetting& setting, std::string_view host) {
  switch (setting.access) {
    case Access::Direct:
      return std::nullopt;
    case Access::Named:
      return ProxyRoute{"http://" + setting.named, setting.named.substr(0, setting.named.rfind(':')), true};
    case Access::Preconfig:
      break;
  }
  if (std::optional<std::string> noProxy = FirstEnvironment({"no_proxy", "NO_PROXY"})) {
    if (ExemptFromProxy(host, *noProxy)) return std::nullopt;
  }
  if (std::optional<std::string> proxy = FirstEnvironment({"http_proxy", "all_proxy", "ALL_PROXY"})) {
    return RouteFromEnvironment(*proxy);
  }
  return std::nullopt;
}

bool ExemptFromProxy(std::string_view host, std::string_view noProxy) {
  if (noProxy == "*") return true;
  int family = 0;
  std::string name(host);
  // Only brackets mark a host as IPv6. They are removed because inet_pton does not accept them.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
    family = AF_INET6;
  } else {
    std::array<unsigned char, 4> address{};
    if (inet_pton(AF_INET, name.c_str(), address.data()) == 1) {
      family = AF_INET;
    } else if (!name.empty() && name.back() == '.') {
      // NameMatches drops a trailing dot from the entry only, so the host's own is dropped here;
      // otherwise "example.com." would miss the entry "example.com".
      name.pop_back();
    }
  }

  std::size_t at = 0;
  while (at < noProxy.size()) {
    while (at < noProxy.size() && IsBlank(noProxy[at])) ++at;
    std::size_t start = at;
    while (at < noProxy.size() && !IsBlank(noProxy[at]) && noProxy[at] != ',') ++at;
    std::string_view token = noProxy.substr(start, at - start);
    if (!token.empty()) {
      bool match = family == 0 ? NameMatches(name, token) : AddressMatches(family, name, token);
      if (match) return true;
    }
    while (at < noProxy.size() && IsBlank(noProxy[at])) ++at;
    // Only a comma leads on to another entry: in "a b,c" the scan ends after "a". Two commas in a
    // row just give an empty token, which is skipped.
    if (at >= noProxy.size() || noProxy[at] != ',') break;
    ++at;
  }
  return false;
}

bool IsReservedInvalidName(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  constexpr std::string_view kTld = "invalid";
  if (host.size() < kTld.size() || !SameIgnoringCase(host.substr(host.size() - kTld.size()), kTld)) return false;
  // The suffix must be a whole label: "invalid" and "a.invalid" qualify, "notinvalid" does not.
  return host.size() == kTld.size() || host[host.size() - kTld.size() - 1] == '.';
}

}  // namespace plat::http
