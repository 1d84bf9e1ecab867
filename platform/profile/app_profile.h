// The framework's profile on the registry, as free functions that CWinApp's members forward to.
// The key is HKEY_CURRENT_USER\Software\<registryKey>\<profileName>; reads create no keys.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

namespace plat::profile {

// Without a registry key there is no profile: reads give the default, writes FALSE.
CString GetString(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, LPCSTR def);
UINT GetInt(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, int def);
// *data is made with new[] (the caller frees it with delete[]); FALSE with null and 0 when missing.
BOOL GetBinary(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, BYTE** data, UINT* bytes);
// A null entry removes the section's key, a null value the entry.
BOOL WriteString(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, LPCSTR value);
BOOL WriteInt(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, int value);
BOOL WriteBinary(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes);
// Open (made when missing) with read and write access; null on failure. Closed with RegCloseKey.
HKEY GetAppRegistryKey(LPCSTR registryKey, LPCSTR profileName);
HKEY GetSectionKey(LPCSTR registryKey, LPCSTR profileName, LPCSTR section);

}  // namespace plat::profile
