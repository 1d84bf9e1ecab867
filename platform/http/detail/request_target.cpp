// Request targets and redirect resolution (the resolution is libcurl's URL parser).
#include "platform/http/detail/request_target.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace plat::http {
namespace {

// Builds request targets and works out where a Location header leads. EncodeObject escapes an
// object's bytes, AbsoluteTarget puts scheme, host and port before them, and ResolveRedirect has
// libcurl combine the current hop's URL with the reference and reads the parts back into a new
// Hop.
bool NeedsEncoding(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) return true;
  switch (byte) {
    case '"': case '<': case '>': case '\\': case '^': case '{': case '|': case '}': case '`':
      return true;
    default:
      return false;
  }
}

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Copies the part and frees libcurl's string; a part the URL lacks, such as a query, gives
// nullopt.
std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::string EncodeObject(std::string_view object) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(object.size() + 1);
  if (object.empty() || object.front() != '/') encoded += '/';
  for (char c : object) {
    // Without the cast a byte from 0x80 up could be negative and index outside kHex. With it, 0xE9
    // becomes "%E9".
    auto byte = static_cast<unsigned char>(c);
    if (NeedsEncoding(byte)) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      // "%" passes unchanged, so escapes are not doubled: "/a b%20c" becomes "/a%20b%20c".
      encoded += c;
    }
  }
  return encoded;
}

std::string HostAndPort(const Hop& hop) {
  if (hop.port == INTERNET_DEFAULT_HTTP_PORT) return hop.host;
  return hop.host + ":" + std::to_string(hop.port);
}

std::string AbsoluteTarget(const Hop& hop) {
  return "http://" + HostAndPort(hop) + EncodeObject(hop.object);
}

std::optional<Hop> ResolveRedirect(const Hop& from, std::string_view location) {
  UrlHandle url(curl_url());
  if (!url) return std::nullopt;
  constexpr unsigned kReadFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
  std::string base = "http://" + from.host + ":" + std::to_string(from.port) + EncodeObject(from.object);
  std::string reference(location);
  // The order matters: the second call resolves the reference against the URL already in the
  // handle, so "c" after "/a/b" leads to "/a/c".
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), kReadFlags) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), kReadFlags) != CURLUE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> scheme = Part(url.get(), CURLUPART_SCHEME, 0);
  std::optional<std::string> host = Part(url.get(), CURLUPART_HOST, 0);
  // The flag fills in 80 when the URL names no port; without it such a redirect would be refused
  // below.
  std::optional<std::string> port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::optional<std::string> path = Part(url.get(), CURLUPART_PATH, 0);
  if (!scheme || *scheme != "http" || !host || host->empty() || !port || !path) return std::nullopt;
  unsigned long number = std::strtoul(port->c_str(), nullptr, 10);
  if (number < 1 || number > 65535) return std::nullopt;

  Hop next{*host, static_cast<INTERNET_PORT>(number), *path};
  // The query is a part of its own and must be put back. The fragment is not read, so it never
  // reaches the request line.
  if (std::optional<std::string> query = Part(url.get(), CURLUPART_QUERY, 0)) next.object += "?" + *query;
  return next;
}

}  // namespace plat::http
