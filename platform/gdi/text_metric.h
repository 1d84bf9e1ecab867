// The layer's one text metric, for every font: a code point below U+0080 is 6 px wide, any other
// (and any byte that starts no well-formed UTF-8 sequence) 12 px; a line is 12 px high.
#pragma once

#include <string_view>

#include "platform/base/types.h"

// FALSE (ERROR_INVALID_HANDLE) for an unknown DC, (ERROR_INVALID_PARAMETER) for a negative count or
// a missing text or size.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE lpSize);
#define GetTextExtentPoint32 GetTextExtentPoint32A

namespace plat::gdi {
inline constexpr int kNarrowCharWidth = 6;
inline constexpr int kWideCharWidth = 12;
inline constexpr int kLineHeight = 12;

// The extent of one line of text; an empty text is 0 wide and still a line high.
SIZE TextExtent(std::string_view text);
}  // namespace plat::gdi
