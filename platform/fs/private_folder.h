// Folders that only this user may enter: the temporary folder and the runtime folder of the
// single-instance rule live below places every local user can write to (/tmp), where a name can
// be taken by someone else before we make it.
#pragma once

#include <optional>
#include <string>

namespace plat::fs {

// The folder at hostPath (absolute), made with mode 0700 when missing (its parent must exist).
// Nothing, with errno set, unless it is a real folder (not a symlink) owned by this user with no
// access for others, inside a parent that no other user can rename it out of.
std::optional<std::string> PrivateFolder(const std::string& hostPath);

}  // namespace plat::fs
