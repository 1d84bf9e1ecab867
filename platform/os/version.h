// GetVersionExA from the OS profile: by default Linux presents itself as the current Windows
// generation (platform 2, version 10.0), so the installer takes its modern-desktop path.
#pragma once

#include "platform/base/types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

// The size field must be sizeof(OSVERSIONINFOA) (else FALSE, error 122). A profile whose version
// is "fail" answers FALSE with error 31.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
