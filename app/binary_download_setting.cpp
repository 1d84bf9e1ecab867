/*
 * Keeps the proxy choice and the download folder in memory and moves them to and from the settings
 * file. Load derives the mode from two stored values, the UseProxy number and the server text, and
 * Save writes them so that the next Load arrives at the same mode. Folders pass ValidateFolder
 * when set, when saved and again when fetched, because a folder can vanish in between. The static
 * read and write helpers go through the application object, whose settings path must be built
 * first.
 */
#include "app/binary_download_setting.h"

#include "app/mxoveroviv_app.h"
#include "app/startup_helpers.h"
#include "util/path_text.h"
#include "util/scrambler.h"
#include "util/scrambler_constants.h"

namespace {
constexpr char kSection[] = "Main";
constexpr char kKeyProxyServer[] = "ProxyServer";
constexpr char kKeyProxyUser[] = "ProxyUser";
constexpr char kKeyProxyPassword[] = "ProxyPasswd";
constexpr char kKeyUseProxy[] = "UseProxy";
constexpr char kKeyDownloadPath[] = "DownloadPath";
constexpr UINT kDefaultHttpPort = 80;
}  // namespace

CBinaryDownloadSetting::CBinaryDownloadSetting() { Reset(); }

CBinaryDownloadSetting::~CBinaryDownloadSetting() = default;

// The copy constructor is deleted, so a working copy is made by assignment. A new field must be
// added here and in Reset.
CBinaryDownloadSetting& CBinaryDownloadSetting::operator=(const CBinaryDownloadSetting& other) {
  m_nMode = other.m_nMode;
  m_strProxyServer = other.m_strProxyServer;
  m_strProxyUser = other.m_strProxyUser;
  m_strProxyPassword = other.m_strProxyPassword;
  m_strDownloadPath = other.m_strDownloadPath;
  return *this;
}

void CBinaryDownloadSetting::Reset() {
  m_nMode = kSystemSettings;
  m_strProxyServer.Empty();
  m_strProxyUser.Empty();
  m_strProxyPassword.Empty();
  m_strDownloadPath.Empty();
}

void CBinaryDownloadSetting::Load() {
  Reset();
  m_strProxyServer = ReadString(kKeyProxyServer, "");
  m_strProxyUser = ReadString(kKeyProxyUser, "");

  CString scrambled = ReadString(kKeyProxyPassword, "");
  if (!scrambled.IsEmpty()) {
    char* clear = nullptr;
    // The file holds the password scrambled. The clear buffer is released with FreeScrambledString
    // after the member has its copy; if unscrambling fails, the password stays empty from Reset.
    if (UnscrambleString(scrambled, GetProxyPasswordKey(), &clear) && clear != nullptr) {
      m_strProxyPassword = clear;
      FreeScrambledString(clear);
    }
  }

  // A missing UseProxy reads as 1, so an empty file gives system settings. UseProxy 1 with server
  // "cache:8080" gives kOwnProxy, and 0 gives kNoProxy whatever the server text.
  if (ReadInt(kKeyUseProxy, 1) == 0)
    m_nMode = kNoProxy;
  else
    m_nMode = m_strProxyServer.IsEmpty() ? kSystemSettings : kOwnProxy;

  m_strDownloadPath = ReadString(kKeyDownloadPath, "");
}

void CBinaryDownloadSetting::Save() {
  CString server = m_strProxyServer;
  switch (m_nMode) {
    case kSystemSettings:
      // An empty server beside UseProxy 1 is how Load recognises system settings; only the local
      // copy is cleared.
      server.Empty();
      WriteInt(kKeyUseProxy, 1);
      break;
    case kOwnProxy:
      WriteInt(kKeyUseProxy, 1);
      break;
    default:
      WriteInt(kKeyUseProxy, 0);
      break;
  }
  WriteString(kKeyProxyServer, server);

  if (m_nMode == kOwnProxy) {
    WriteString(kKeyProxyUser, m_strProxyUser);
    char* scrambled = nullptr;
    if (ScrambleString(m_strProxyPassword, GetProxyPasswordKey(), &scrambled) &&
        scrambled != nullptr) {
      WriteString(kKeyProxyPassword, scrambled);
      FreeScrambledString(scrambled);
    } else {
      // A null text deletes the key, so no earlier password stays in the file.
      WriteString(kKeyProxyPassword, nullptr);
    }
  } else {
    WriteString(kKeyProxyUser, nullptr);
    WriteString(kKeyProxyPassword, nullptr);
  }

  CString folder;
  if (!m_strDownloadPath.IsEmpty() && ValidateFolder(m_strDownloadPath, folder))
    WriteString(kKeyDownloadPath, folder);
  else
    WriteString(kKeyDownloadPath, nullptr);
}

void CBinaryDownloadSetting::SetProxy(BOOL useProxy, BOOL useSystemSettings, LPCSTR host,
                                      UINT port, LPCSTR user, LPCSTR password) {
  if (!useProxy) {
    m_nMode = kNoProxy;
    m_strProxyServer.Empty();
    m_strProxyUser.Empty();
    m_strProxyPassword.Empty();
    return;
  }
  if (useSystemSettings || host == nullptr) {
    m_nMode = kSystemSettings;
    m_strProxyServer.Empty();
  } else {
    m_nMode = kOwnProxy;
    m_strProxyServer.Format("%s:%u", host, port);
  }
  m_strProxyUser = user;
  m_strProxyPassword = password;
}

void CBinaryDownloadSetting::GetProxyServer(CString& host, UINT& port) const {
  // "cache:8080" splits at index 5 into "cache" and 8080; "cache" and "cache:" both give port 80.
  int colon = m_strProxyServer.Find(':');
  if (colon < 0) {
    host = m_strProxyServer;
    port = kDefaultHttpPort;
    return;
  }
  host = m_strProxyServer.Left(colon);
  CString digits = m_strProxyServer.Mid(colon + 1);
  port = digits.IsEmpty() ? kDefaultHttpPort : static_cast<UINT>(crt_atoi(digits));
}

BOOL CBinaryDownloadSetting::GetDownloadPath(CString& folder) const {
  if (!m_strDownloadPath.IsEmpty() && ValidateFolder(m_strDownloadPath, folder)) return TRUE;
  // Without a temporary folder the text stays empty: no download folder at all.
  GetTemporaryFolder(folder);
  return FALSE;
}

BOOL CBinaryDownloadSetting::SetDownloadPath(BOOL useDefault, LPCSTR folder) {
  // Cleared first, so a refused folder leaves the default in force, not the earlier choice.
  m_strDownloadPath.Empty();
  if (useDefault || folder == nullptr) return TRUE;
  CString normalised;
  if (!ValidateFolder(folder, normalised)) return FALSE;
  m_strDownloadPath = normalised;
  return TRUE;
}

BOOL CBinaryDownloadSetting::ValidateFolder(LPCSTR folder, CString& normalised) {
  if (GetDriveKind(folder) != DRIVE_FIXED) return FALSE;

  CString root;
  AfxGetRoot(folder, root);
  AppendTrailingBackslash(root);
  CString candidate = folder;
  AppendTrailingBackslash(candidate);
  // A drive root is accepted here, without the attribute test below: "D:\" equals its own root.
  if (_mbsicmp(reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(candidate)),
               reinterpret_cast<const unsigned char*>(static_cast<LPCSTR>(root))) == 0) {
    normalised = candidate;
    return TRUE;
  }

  CString stripped = folder;
  StripTrailingBackslash(stripped);
  CFileStatus status;
  // 0x10 is the directory attribute, so a file of that name is refused. "D:\Games" and "D:\Games\"
  // both come out as "D:\Games\".
  if (CFile::GetStatus(stripped, status) && (status.m_attribute & 0x10) != 0) {
    normalised = stripped + "\\";
    return TRUE;
  }
  return FALSE;
}

UINT CBinaryDownloadSetting::GetDriveKind(LPCSTR path) {
  CString root;
  AfxGetRoot(path, root);
  AppendTrailingBackslash(root);
  UINT kind = GetDriveTypeA(root);
  if (kind == DRIVE_UNKNOWN || kind == DRIVE_NO_ROOT_DIR) {
    if (PathIsUNCA(root)) kind = DRIVE_REMOTE;
  } else if (kind == DRIVE_FIXED) {
    // The network shortcuts folder can lie on a local disk while its entries lead to other
    // machines, so a path beginning with it counts as remote and ValidateFolder refuses it. The
    // comparison ignores case and counts bytes, as strlen does.
    char nethood[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, nethood, CSIDL_NETHOOD, FALSE)) {
      size_t length = strlen(nethood);
      if (strlen(path) >= length &&
          _mbsnbicmp(reinterpret_cast<const unsigned char*>(path),
                     reinterpret_cast<const unsigned char*>(nethood), length) == 0)
        kind = DRIVE_REMOTE;
    }
  }
  return kind;
}

UINT CBinaryDownloadSetting::ReadInt(LPCSTR key, int defaultValue) {
  return GetVerovivApp()->ReadIniInt(kSection, key, defaultValue);
}

CString CBinaryDownloadSetting::ReadString(LPCSTR key, LPCSTR defaultText) {
  CString value;
  GetVerovivApp()->ReadIniString(value, kSection, key, defaultText);
  return value;
}

BOOL CBinaryDownloadSetting::WriteInt(LPCSTR key, int value) {
  return GetVerovivApp()->WriteIniInt(kSection, key, value);
}

BOOL CBinaryDownloadSetting::WriteString(LPCSTR key, LPCSTR text) {
  return GetVerovivApp()->WriteIniString(kSection, key, text);
}
