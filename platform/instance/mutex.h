// Named mutexes across the processes of this user: a file in the runtime folder on which every
// handle holds a shared flock; "exists" means another process holds one.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"

#define MUTEX_ALL_ACCESS 0x001F0001u
#define SYNCHRONIZE 0x00100000u

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA

namespace plat::instance {
// $XDG_RUNTIME_DIR/starter, else /tmp/starter-<uid>, made with mode 0700; nothing when it is not
// private to the user (fs::PrivateFolder), so that nobody else can hold our names or answer for
// our windows.
std::optional<std::string> RuntimeFolder();
// A name's file: bytes outside [A-Za-z0-9._-] percent-encoded.
std::string EncodeName(const char* name);
}  // namespace plat::instance
