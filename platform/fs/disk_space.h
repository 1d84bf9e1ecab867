// Per-drive replacement of the free space that GetDiskFreeSpaceExA reports (tests, host file).
#pragma once

#include <optional>

#include "platform/base/types.h"

namespace plat::fs {

// bytes: the caller's free bytes from now on; nothing: the call fails (error 21). Until Reset.
void ReplaceFreeBytes(char letter, std::optional<ULONGLONG> bytes);

}  // namespace plat::fs
