#include "app/mxoveroviv_app.h"

#include <cstdlib>
#include <cstring>

#include "app/app_names.h"
#include "app/main_frame.h"
#include "app/resource_ids.h"
#include "app/startup_helpers.h"
#include "util/path_text.h"

namespace {
constexpr DWORD kIniStringBufferSize = 4096;
constexpr DWORD kBufferBlockSize = 8192;
constexpr DWORD kGameFolderBufferSize = MAX_PATH;

// A main window destroyed while it was being made has posted the loop's quit; left in the queue
// it would end the start-up box before anyone saw it. What else is waiting is handled first.
void DiscardPendingQuit() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return;
    ::DispatchMessage(&msg);
  }
}
}  // namespace

BEGIN_MESSAGE_MAP(CMxOVerovivApp, CWinApp)
END_MESSAGE_MAP()

CMxOVerovivApp::CMxOVerovivApp() : m_pBuffer(nullptr), m_dwBufferUsed(0), m_bAllFiles(0) {}

CMxOVerovivApp::~CMxOVerovivApp() { FreeBuffer(); }

BOOL CMxOVerovivApp::InitInstance() {
  CWinApp::InitInstance();

  SetRegistryKey(appnames::kRegistryKey);
  free(const_cast<char*>(m_pszProfileName));
  m_pszProfileName = strdup(appnames::kProfileName);

  if (ActivatePreviousInstance(appnames::kMutexName, appnames::kMainWindowClass)) return FALSE;

  m_mutex.Create(appnames::kMutexName);

  HICON icon = LoadIcon(IDR_MAINFRAME);
  HICON smallIcon = LoadIcon(IDR_MAINFRAME);
  if (!RegisterWindowClass(appnames::kMainWindowClass, 0, ::LoadCursor(nullptr, IDC_ARROW), nullptr,
                           icon, smallIcon)) {
    AfxMessageBox(IDS_STARTUP_FAILED, MB_ICONEXCLAMATION);
    return FALSE;
  }

  BuildSettingsFilePath(m_strSettingsPath);

  CMainFrame* frame = new (afx_nothrow) CMainFrame;
  if (frame == nullptr) {
    AfxMessageBox(IDS_STARTUP_FAILED, MB_ICONEXCLAMATION);
    return FALSE;
  }
  m_pMainWnd = frame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
    // A frame whose window was destroyed has deleted itself and cleared the main-window
    // pointer; one whose window was never made is still ours.
    if (m_pMainWnd == frame) {
      m_pMainWnd = nullptr;
      delete frame;
    }
    DiscardPendingQuit();
    AfxMessageBox(IDS_STARTUP_FAILED, MB_ICONEXCLAMATION);
    return FALSE;
  }
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  return TRUE;
}

int CMxOVerovivApp::ExitInstance() {
  FreeBuffer();
  return CWinApp::ExitInstance();
}

namespace {
// A settings folder is usable when a folder of that name exists or can be made. A file in its
// place would leave every setting unreadable, so it does not count as present.
bool EnsureSettingsFolder(const CString& folder) {
  CFileStatus status;
  if (CFile::GetStatus(folder, status)) return (status.m_attribute & 0x10) != 0;
  return CreateDirectoryA(folder, nullptr) != FALSE;
}
}  // namespace

void BuildSettingsFilePath(CString& path) {
  bool ok = true;
  path.Empty();

  LPITEMIDLIST items = nullptr;
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &items) == S_OK) {
    char documents[MAX_PATH] = {};
    // A path that does not fit the buffer is no documents folder: "" would be the current folder.
    const BOOL converted = SHGetPathFromIDListA(items, documents);
    CoTaskMemFree(items);
    if (converted && documents[0] != '\0') {
      path = documents;
      AppendTrailingBackslash(path);
      path += appnames::kSettingsFolder1;
      if (!EnsureSettingsFolder(path)) ok = false;
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }

  // Without a documents folder the second level would be made at the drive's root for nothing:
  // the temporary folder is used anyway.
  if (!path.IsEmpty()) {
    path += '\\';
    path += appnames::kSettingsFolder2;
    if (!EnsureSettingsFolder(path)) ok = false;
  }

  // Neither folder: no settings file at all, so reads give their defaults and writes fail.
  if (!ok && !GetTemporaryFolder(path)) return;
  AppendTrailingBackslash(path);
  path += appnames::kSettingsFileName;
}

UINT CMxOVerovivApp::ReadIniInt(LPCSTR section, LPCSTR key, int defaultValue) {
  if (m_strSettingsPath.IsEmpty()) return static_cast<UINT>(defaultValue);
  return GetPrivateProfileIntA(section, key, defaultValue, m_strSettingsPath);
}

CString& CMxOVerovivApp::ReadIniString(CString& out, LPCSTR section, LPCSTR key,
                                       LPCSTR defaultText) {
  if (m_strSettingsPath.IsEmpty()) {
    out = defaultText != nullptr ? defaultText : "";
    return out;
  }
  char buffer[kIniStringBufferSize] = {};
  GetPrivateProfileStringA(section, key, defaultText != nullptr ? defaultText : "", buffer,
                           kIniStringBufferSize, m_strSettingsPath);
  out = buffer;
  return out;
}

BOOL CMxOVerovivApp::WriteIniInt(LPCSTR section, LPCSTR key, int value) {
  if (m_strSettingsPath.IsEmpty()) return FALSE;
  CString text;
  text.Format("%d", value);
  return WritePrivateProfileStringA(section, key, text, m_strSettingsPath);
}

BOOL CMxOVerovivApp::WriteIniString(LPCSTR section, LPCSTR key, LPCSTR text) {
  if (m_strSettingsPath.IsEmpty()) return FALSE;
  return WritePrivateProfileStringA(section, key, text, m_strSettingsPath);
}

BOOL CMxOVerovivApp::AllocBuffer(DWORD size) {
  FreeBuffer();
  m_dwBufferUsed = 0;
  m_pBuffer = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  return m_pBuffer != nullptr;
}

BOOL CMxOVerovivApp::AllocBufferBlocks(DWORD count) {
  // The block count is bounded so that the size cannot wrap in 32 bits.
  if (count > 0xFFFFFFFFu / kBufferBlockSize) {
    FreeBuffer();
    m_dwBufferUsed = 0;
    return FALSE;
  }
  return AllocBuffer(count * kBufferBlockSize);
}

void CMxOVerovivApp::FreeBuffer() {
  if (m_pBuffer != nullptr) {
    HeapFree(GetProcessHeap(), 0, m_pBuffer);
    m_pBuffer = nullptr;
  }
}

BOOL CMxOVerovivApp::AppendBuffer(const void* data, DWORD count) {
  if (m_pBuffer == nullptr || data == nullptr) return FALSE;
  SIZE_T capacity = HeapSize(GetProcessHeap(), 0, m_pBuffer);
  if (static_cast<ULONGLONG>(m_dwBufferUsed) + count > capacity) return FALSE;
  memcpy(static_cast<BYTE*>(m_pBuffer) + m_dwBufferUsed, data, count);
  m_dwBufferUsed += count;
  return TRUE;
}

DWORD CMxOVerovivApp::GetBufferSize(int selector) {
  if (selector == 0) return m_dwBufferUsed;
  if (m_pBuffer == nullptr) return 0;
  return static_cast<DWORD>(HeapSize(GetProcessHeap(), 0, m_pBuffer));
}

LPVOID CMxOVerovivApp::GetBufferData() { return m_pBuffer; }

BOOL CMxOVerovivApp::GetGameFolder(CString& folder) const {
  folder.Empty();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, appnames::kGameFolderKey, 0, KEY_READ | KEY_WRITE, &key) ==
      ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, appnames::kGameFolderValue, nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      // A value that does not fit the buffer with its terminator counts as missing.
      BYTE buffer[kGameFolderBufferSize] = {};
      DWORD got = kGameFolderBufferSize - 1;
      if (size < kGameFolderBufferSize &&
          RegQueryValueExA(key, appnames::kGameFolderValue, nullptr, &type, buffer, &got) ==
              ERROR_SUCCESS &&
          type == REG_SZ) {
        buffer[got] = 0;
        folder = reinterpret_cast<const char*>(buffer);
      }
    }
    RegCloseKey(key);
  }
  return !folder.IsEmpty();
}
