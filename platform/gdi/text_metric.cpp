/*
 * Measures a line of text by adding up fixed character widths, without consulting a font. The
 * global function and the CDC method both delegate to TextExtent: the first rejects bad arguments
 * and sets the last error, while the second measures a null text or negative count as empty.
 */
#include "platform/gdi/text_metric.h"

#include <string>

#include "platform/base/crt.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/dc.h"

namespace plat::gdi {

SIZE TextExtent(std::string_view text) {
  // A terminated copy keeps CharNextA inside the counted bytes.
  std::string copy(text);
  const char* end = copy.c_str() + copy.size();
  LONG width = 0;
  for (const char* p = copy.c_str(); p < end;) {
    const char* next = CharNextA(p);
    if (next == p) next = p + 1;  // an embedded zero byte is a character of its own
    // The first byte decides for the whole character, so "a" followed by one three-byte character
    // is 6 + 12 = 18 px.
    width += static_cast<unsigned char>(*p) < 0x80 ? kNarrowCharWidth : kWideCharWidth;
    p = next;
  }
  return SIZE{width, kLineHeight};
}

}  // namespace plat::gdi

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE lpSize) {
  if (CDC::FromHandle(hdc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (c < 0 || lpSize == nullptr || (lpString == nullptr && c > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpSize = plat::gdi::TextExtent(std::string_view(lpString == nullptr ? "" : lpString, static_cast<std::size_t>(c)));
  return TRUE;
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const {
  if (lpszString == nullptr || nCount < 0) nCount = 0;
  return CSize(plat::gdi::TextExtent(std::string_view(lpszString == nullptr ? "" : lpszString, static_cast<std::size_t>(nCount))));
}
