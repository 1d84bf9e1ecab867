// Text conversion. The "ANSI" code page (CP_ACP) is UTF-8; code page 932 is reached through
// glibc's CP932 converter and appears only where an outside format carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

#define CP_ACP 0u
#define CP_UTF8 65001u
#define CP_SHIFT_JIS 932u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Counts are in units of the target; a source length of -1 includes the terminator; a target size
// of 0 asks for the size needed. An invalid sequence fails with error 1113 under
// MB_ERR_INVALID_CHARS (WC_ERR_INVALID_CHARS), else it becomes U+FFFD (or the default character
// '?' in code page 932). Too small a target: 0 with error 122; another code page: 0 with error 87.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR target,
                        int targetUnits) noexcept;
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR target,
                        int targetBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) noexcept;

namespace plat {

// Code page 932 to UTF-8; empty on any invalid or incomplete sequence.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);
// UTF-8 to code page 932; empty when the text is not UTF-8 or holds a character 932 lacks.
std::optional<std::string> Utf8ToCp932(std::string_view text);

// UTF-8 and UTF-16 for the layer's own use; invalid sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace plat
