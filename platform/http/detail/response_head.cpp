// Response heads.
#include "platform/http/detail/response_head.h"

#include <limits>

namespace plat::http {
namespace {

// Collects the lines of a response head into a status and a list of fields, then answers from them
// how long the body is. Lines must come in arrival order, since a status line discards what came
// before and a continuation joins the latest field. BodyLength weighs status and chunking, while
// ContentLength reports the header alone.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (SameIgnoringCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

}  // namespace

void ResponseHead::AddLine(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    *this = ResponseHead{};
    std::size_t space = line.find(' ');
    DWORD code = 0;
    // "HTTP/1.1 200 OK" gives 200. Without a space the loop does not run and the status stays 0.
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1; i < line.size(); ++i) {
      if (line[i] < '0' || line[i] > '9') break;
      code = code * 10 + static_cast<DWORD>(line[i] - '0');
      // Stopping at the fourth digit keeps code from overflowing on a long run of digits.
      if (code > 999) break;
    }
    status = code;
    return;
  }
  if (!line.empty() && IsBlank(line.front())) {
    // A continuation before the first field has nothing to join and is dropped.
    if (!fields.empty()) {
      fields.back().second += ' ';
      fields.back().second += TrimBlanks(line);
    }
    return;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  fields.emplace_back(std::string(TrimBlanks(line.substr(0, colon))), std::string(TrimBlanks(line.substr(colon + 1))));
}

std::vector<std::string> ResponseHead::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : fields) {
    if (SameIgnoringCase(key, name)) values.push_back(value);
  }
  return values;
}

// The pointer leads into fields, so it holds only until the next AddLine.
const std::string* ResponseHead::First(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (SameIgnoringCase(key, name)) return &value;
  }
  return nullptr;
}

std::optional<ULONGLONG> ResponseHead::BodyLength() const {
  // Tested before the headers, because a 304 may announce the length of a body it does not send.
  if (status == 204 || status == 304) return 0;
  for (const std::string& coding : Values("Transfer-Encoding")) {
    // Chunked coding overrides a Content-Length that comes with it.
    if (ContainsIgnoringCase(coding, "chunked")) return std::nullopt;
  }
  const std::string* length = First("Content-Length");
  return length != nullptr ? ParseLength(*length) : std::nullopt;
}

std::optional<DWORD> ResponseHead::ContentLength() const {
  const std::string* length = First("Content-Length");
  if (length == nullptr) return std::nullopt;
  std::optional<ULONGLONG> value = ParseLength(*length);
  if (!value) return std::nullopt;
  // A plain cast would keep the low 32 bits and turn 2^32 + 5 into 5.
  return *value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(*value);
}

std::optional<ULONGLONG> ParseLength(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  constexpr ULONGLONG kMax = std::numeric_limits<ULONGLONG>::max();
  ULONGLONG value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<ULONGLONG>(c - '0');
    // Tested before multiplying, so nothing wraps. Once at kMax the value stays there, yet the
    // loop runs on so that a later non-digit still refuses the text.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

}  // namespace plat::http
