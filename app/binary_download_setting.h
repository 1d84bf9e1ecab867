// How the HTTP transfers reach the web (system settings, no proxy, or an own proxy server) and
// the download folder; kept in "installer.ini", section "Main".
#pragma once

#include "platform/framework.h"

class CBinaryDownloadSetting {
 public:
  enum Mode : LONG { kSystemSettings = 0, kNoProxy = 1, kOwnProxy = 2 };

  CBinaryDownloadSetting();
  virtual ~CBinaryDownloadSetting();
  CBinaryDownloadSetting(const CBinaryDownloadSetting&) = delete;
  CBinaryDownloadSetting& operator=(const CBinaryDownloadSetting& other);

  void Reset();
  void Load();
  void Save();

  void SetProxy(BOOL useProxy, BOOL useSystemSettings, LPCSTR host, UINT port, LPCSTR user,
                LPCSTR password);
  void GetProxyServer(CString& host, UINT& port) const;
  const CString& GetProxyServerText() const { return m_strProxyServer; }
  const CString& GetProxyUser() const { return m_strProxyUser; }
  const CString& GetProxyPassword() const { return m_strProxyPassword; }
  BOOL IsProxyUsed() const { return m_nMode != kNoProxy; }
  BOOL IsSystemProxy() const { return m_nMode == kSystemSettings; }
  LONG GetMode() const { return m_nMode; }

  // The stored folder when valid (true); else the temporary folder, or "" when there is none.
  BOOL GetDownloadPath(CString& folder) const;
  BOOL SetDownloadPath(BOOL useDefault, LPCSTR folder);
  const CString& GetStoredDownloadPath() const { return m_strDownloadPath; }

  static BOOL ValidateFolder(LPCSTR folder, CString& normalised);
  static UINT GetDriveKind(LPCSTR path);

  static UINT ReadInt(LPCSTR key, int defaultValue);
  static CString ReadString(LPCSTR key, LPCSTR defaultText);
  static BOOL WriteInt(LPCSTR key, int value);
  static BOOL WriteString(LPCSTR key, LPCSTR text);

 private:
  LONG m_nMode;
  CString m_strProxyServer;
  CString m_strProxyUser;
  CString m_strProxyPassword;  // in clear only while in memory
  CString m_strDownloadPath;
};
