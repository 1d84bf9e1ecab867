// Roots of paths and the kinds of drives: what CBinaryDownloadSetting::ValidateFolder asks.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/fs/fs_types.h"

// A letter root ("C:", "C:\") with an entry gives its kind, "\" a fixed disk; a letter without an
// entry, a network path, a relative path or "" give DRIVE_NO_ROOT_DIR.
UINT GetDriveTypeA(LPCSTR rootPath);
BOOL PathIsUNCA(LPCSTR path);
// Cuts the path to its root in place: "C:\x" -> "C:\", "\\srv\share\x" -> "\\srv\share",
// "\x" -> "\"; a relative path becomes "" and answers FALSE.
BOOL PathStripToRootA(LPSTR path);
// The framework's root of a path: "C:\x" and "C:" -> "C:\", "\\srv\share\x" -> "\\srv\share\",
// "\x" -> "\", a relative path -> "".
void AfxGetRoot(LPCSTR path, CString& root);
