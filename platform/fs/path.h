// Path translation between the installer's Windows-shaped paths and host paths. Only the layer's
// file, folder and process calls translate; the installer's code builds and compares Windows
// paths exactly as it always did.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

// The host path of a Windows-shaped path: both separators, drive letters through the drive
// table, "\x" on the Linux root, anything else below the current folder, "." dropped, ".." never
// above the root, a last component "*.lnk" named "*.desktop". Nothing, with the last error set,
// for a UNC path (53), a letter without a host folder (3) or a null path (87).
std::optional<std::string> HostPath(LPCSTR path);

// The Windows-shaped form of a host path: "X:\rest" from the drive whose host folder is the
// longest prefix of it, else the drive-less "\a\b".
std::string WindowsPath(std::string_view hostPath);

}  // namespace plat

namespace plat::fs {

// True for "\\server..." (either separator): paths that the layer does not map.
bool IsUncPath(std::string_view path) noexcept;
bool IsSeparator(char c) noexcept;

// The Windows-shaped form of an absolute host path when it translates back to that same path;
// nothing when it does not (a component holding a backslash, or ending in ".lnk", names another
// entry).
std::optional<std::string> MappedWindowsPath(std::string_view hostPath);

}  // namespace plat::fs
