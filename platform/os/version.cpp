// GetVersionExA: the version of the OS profile in force.
#include "platform/os/version.h"

#include <algorithm>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/os/profile.h"

// Fills the caller's structure from the profile in force, after checking its size field. The
// structure is written only once both checks have passed, so a failed call leaves it as it was.
BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  plat::os::Profile profile = plat::os::CurrentProfile();
  if (!profile.version) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const plat::os::VersionInfo& version = *profile.version;
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = version.platform;
  // Cut to the field without splitting a UTF-8 sequence.
  std::size_t length = std::min(version.csd.size(), sizeof info->szCSDVersion - 1);
  // Starts at 127 bytes at most; if the first byte cut off continues a sequence, the cut moves
  // back to that sequence's lead byte.
  while (length > 0 && length < version.csd.size() && (static_cast<unsigned char>(version.csd[length]) & 0xC0) == 0x80)
    --length;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, version.csd.data(), length);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
