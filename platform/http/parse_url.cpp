// AfxParseURL.
#include "platform/http/parse_url.h"

#include <optional>
#include <string_view>

namespace {

struct Scheme {
  std::string_view name;
  DWORD service;
  INTERNET_PORT port;
};

// Names must be in lower case, since SameIgnoringCase folds only the URL's side of the comparison.
constexpr Scheme kSchemes[] = {
    {"http", AFX_INET_SERVICE_HTTP, INTERNET_DEFAULT_HTTP_PORT},
    {"https", AFX_INET_SERVICE_HTTPS, INTERNET_DEFAULT_HTTPS_PORT},
    {"ftp", AFX_INET_SERVICE_FTP, INTERNET_DEFAULT_FTP_PORT},
};

// Folds only a, and only the ASCII letters, so b must already be in lower case and the locale
// plays no part.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// 1 to 5 digits, 1 to 65535.
std::optional<INTERNET_PORT> ParsePort(std::string_view digits) {
  // The length cap keeps the sum at 99999 or less, so it cannot overflow before the range check.
  // It also counts leading zeros: "00080" is 80, while "000080" is refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<INTERNET_PORT>(value);
}

}  // namespace

BOOL AfxParseURL(LPCSTR url, DWORD& serviceType, CString& server, CString& object, INTERNET_PORT& port) {
  // The outputs get their failure values first and their real ones only after the last check, so
  // every FALSE leaves the same state.
  serviceType = AFX_INET_SERVICE_UNK;
  server.Empty();
  object.Empty();
  port = INTERNET_INVALID_PORT_NUMBER;
  if (url == nullptr) return FALSE;

  std::string_view text(url);
  std::size_t separator = text.find("://");
  if (separator == std::string_view::npos) return FALSE;
  const Scheme* scheme = nullptr;
  for (const Scheme& candidate : kSchemes) {
    if (SameIgnoringCase(text.substr(0, separator), candidate.name)) scheme = &candidate;
  }
  if (scheme == nullptr) return FALSE;

  std::string_view rest = text.substr(separator + 3);
  std::size_t hostEnd = rest.find_first_of("/:");
  std::string_view host = rest.substr(0, hostEnd);
  if (host.empty()) return FALSE;
  rest = hostEnd == std::string_view::npos ? std::string_view{} : rest.substr(hostEnd);

  INTERNET_PORT number = scheme->port;
  if (!rest.empty() && rest.front() == ':') {
    std::size_t portEnd = rest.find('/');
    // portEnd counts the colon, hence the minus 1: in ":8080/a" it is 5 and the digits are the 4
    // characters from index 1. Without a slash npos takes everything to the end. A bare colon
    // yields no digits and fails.
    std::optional<INTERNET_PORT> parsed = ParsePort(rest.substr(1, portEnd == std::string_view::npos ? portEnd : portEnd - 1));
    if (!parsed) return FALSE;
    number = *parsed;
    rest = portEnd == std::string_view::npos ? std::string_view{} : rest.substr(portEnd);
  }

  serviceType = scheme->service;
  server = CString(host);
  object = rest.empty() ? CString("/") : CString(rest);
  port = number;
  return TRUE;
}
