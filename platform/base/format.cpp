// printf-style and %1-style formatting behind CString::Format and AfxFormatString1/2.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/res/resources.h"

namespace plat::detail {

// Both formatters build their text in a std::string and give empty text for a null format or
// pattern. FormatText measures the printf-style result before writing it, while FormatPlaceholders
// replaces %1 to %9 and serves AfxFormatString1 and AfxFormatString2, which look their pattern up
// by resource id.
std::string FormatText(const char* format, ...) {
  if (format == nullptr) return std::string();
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs a copy taken beforehand.
  va_copy(again, args);
  int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (needed > 0) {
    text.resize(static_cast<std::size_t>(needed));
    // The extra byte is the string's own terminator, which vsnprintf overwrites with another null.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

}  // namespace plat::detail

namespace plat {

CString FormatPlaceholders(LPCSTR pattern, std::initializer_list<LPCSTR> texts) {
  std::vector<LPCSTR> replacements(texts);
  std::string out;
  if (pattern == nullptr) return CString();
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      std::size_t index = static_cast<std::size_t>(p[1] - '1');
      // With one text, "%2" has index 1 and stays in the output as written; a null text removes
      // its placeholder.
      if (index < replacements.size()) {
        if (replacements[index] != nullptr) out += replacements[index];
        ++p;
        continue;
      }
    }
    out += *p;
  }
  return CString(std::move(out));
}

}  // namespace plat

void AfxFormatString1(CString& out, UINT id, LPCSTR text1) {
  out = plat::FormatPlaceholders(plat::res::FindString(id), {text1});
}

void AfxFormatString2(CString& out, UINT id, LPCSTR text1, LPCSTR text2) {
  out = plat::FormatPlaceholders(plat::res::FindString(id), {text1, text2});
}
