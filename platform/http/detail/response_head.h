// One response head as it arrives line by line, and the length rules read from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace plat::http {

struct ResponseHead {
  DWORD status = 0;
  std::vector<std::pair<std::string, std::string>> fields;

  // Takes one line without its CR LF: a status line starts a new head, a line that begins with
  // a blank continues the previous field.
  void AddLine(std::string_view line);
  // Every value of a field (name case ignored), in arrival order.
  std::vector<std::string> Values(std::string_view name) const;
  const std::string* First(std::string_view name) const;

  // The body length a response announces: none when chunked or without a usable Content-Length
  // (then the body ends with the connection); 0 for 204 and 304.
  std::optional<ULONGLONG> BodyLength() const;
  // Content-Length for QueryInfo: none when missing or not a number; 0xFFFFFFFF from 2^32 on.
  std::optional<DWORD> ContentLength() const;
};

// Decimal digits between optional blanks; values beyond 64 bits saturate. Else nothing.
std::optional<ULONGLONG> ParseLength(std::string_view text);

}  // namespace plat::http
