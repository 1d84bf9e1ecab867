// CWinApp's profile members: the framework's profile on the registry, kept by the profile module.
#include "platform/ui/winapp.h"

#include "platform/profile/app_profile.h"

// The profile members keep no registry state of their own. Each call passes the key and profile
// name held at that moment, so a later SetRegistryKey redirects the calls that follow. Both
// strings start as null.
HKEY CWinApp::GetAppRegistryKey() { return plat::profile::GetAppRegistryKey(m_pszRegistryKey, m_pszProfileName); }
HKEY CWinApp::GetSectionKey(LPCSTR lpszSection) {
  return plat::profile::GetSectionKey(m_pszRegistryKey, m_pszProfileName, lpszSection);
}
CString CWinApp::GetProfileString(LPCSTR s, LPCSTR e, LPCSTR d) {
  return plat::profile::GetString(m_pszRegistryKey, m_pszProfileName, s, e, d);
}
// The default goes in signed but the result is UINT: a result of -1 reaches the caller as
// 4294967295 and needs a cast back to int.
UINT CWinApp::GetProfileInt(LPCSTR s, LPCSTR e, int d) {
  return plat::profile::GetInt(m_pszRegistryKey, m_pszProfileName, s, e, d);
}
BOOL CWinApp::GetProfileBinary(LPCSTR s, LPCSTR e, BYTE** data, UINT* bytes) {
  return plat::profile::GetBinary(m_pszRegistryKey, m_pszProfileName, s, e, data, bytes);
}
BOOL CWinApp::WriteProfileString(LPCSTR s, LPCSTR e, LPCSTR v) {
  return plat::profile::WriteString(m_pszRegistryKey, m_pszProfileName, s, e, v);
}
BOOL CWinApp::WriteProfileInt(LPCSTR s, LPCSTR e, int v) {
  return plat::profile::WriteInt(m_pszRegistryKey, m_pszProfileName, s, e, v);
}
BOOL CWinApp::WriteProfileBinary(LPCSTR s, LPCSTR e, LPBYTE data, UINT bytes) {
  return plat::profile::WriteBinary(m_pszRegistryKey, m_pszProfileName, s, e, data, bytes);
}
