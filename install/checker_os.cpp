// The worker's questions about the operating system.
#include "install/checker_core.h"
#include "platform/os/os.h"
#include "util/wmi_handles.h"

BOOL CCheckerCore::IsWindows10() {
  CString display;
  OSInfoWMIDataHandle handle(&display, 0);
  WMIQuery query;
  if (!query.Execute(handle)) return FALSE;
  // Windows 11 also carries major version 10, so it answers TRUE as well.
  return handle.GetRecord().major == 10 ? TRUE : FALSE;
}

namespace {

bool QueryVersion(OSVERSIONINFOA& info) {
  info = OSVERSIONINFOA{};
  // GetVersionExA fails unless the size is already set; the clear above zeroes it, so this line
  // must come after.
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) != FALSE;
}

}  // namespace

BOOL CCheckerCore::IsVistaOrLater() {
  OSVERSIONINFOA info;
  return QueryVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6 ? TRUE : FALSE;
}

// Windows Server 2008 is also 6.0 and answers TRUE; Windows 7, being 6.1, answers FALSE here but
// TRUE in IsVistaOrLater.
BOOL CCheckerCore::IsVista() {
  OSVERSIONINFOA info;
  return QueryVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 6 &&
                 info.dwMinorVersion == 0
             ? TRUE
             : FALSE;
}
