// The framework's own strings, in the framework's id range (0xF000 and up), always present beside
// the installer's string table.
#pragma once

#include "platform/base/types.h"

namespace plat::res {

// DDX: a field that must hold an unsigned number.
inline constexpr UINT kIdsParseUnsigned = 61719;
// DDV: a number outside its range; %1 and %2 are the limits.
inline constexpr UINT kIdsParseIntRange = 61714;
// CFileException's text; %1 is the file name.
inline constexpr UINT kIdsFileException = 61824;  // 0xF180
// CMemoryException's text.
inline constexpr UINT kIdsMemoryException = 61825;  // 0xF181
// The application name when CWinApp is given none (the installer's string table holds it).
inline constexpr UINT kIdsApplicationName = 57344;

}  // namespace plat::res
