// The application object: start-up, the settings file, the file-information buffer, the
// install-all flag and the game folder.
#pragma once

#include "app/mutex_object.h"
#include "platform/framework.h"

class CMxOVerovivApp : public CWinApp {
 public:
  CMxOVerovivApp();
  ~CMxOVerovivApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Settings file "installer.ini".
  UINT ReadIniInt(LPCSTR section, LPCSTR key, int defaultValue);
  CString& ReadIniString(CString& out, LPCSTR section, LPCSTR key, LPCSTR defaultText);
  BOOL WriteIniInt(LPCSTR section, LPCSTR key, int value);
  BOOL WriteIniString(LPCSTR section, LPCSTR key, LPCSTR text);
  const CString& GetSettingsFilePath() const { return m_strSettingsPath; }
  void SetSettingsFilePath(const CString& path) { m_strSettingsPath = path; }

  // The file-information buffer: filled by the user-interface thread, read by the install worker.
  BOOL AllocBuffer(DWORD size);
  BOOL AllocBufferBlocks(DWORD count);
  void FreeBuffer();
  BOOL AppendBuffer(const void* data, DWORD count);
  DWORD GetBufferSize(int selector);
  LPVOID GetBufferData();

  void SelectAllFiles() { m_bAllFiles = 1; }
  void SelectEarlyFiles() { m_bAllFiles = 0; }
  LONG IsAllFilesSelected() const { return m_bAllFiles; }

  // Reads the registry value "GameFolder"; touches no member, so any thread may call it.
  BOOL GetGameFolder(CString& folder) const;

  DECLARE_MESSAGE_MAP()

 private:
  CString m_strSettingsPath;
  CMutexObject m_mutex;
  LPVOID m_pBuffer;
  DWORD m_dwBufferUsed;
  LONG m_bAllFiles;
};

CMxOVerovivApp* GetVerovivApp();

// Builds the full path of "installer.ini": below the documents folder when its two settings
// folders exist or can be made, else in the temporary folder; "" when neither folder is there.
void BuildSettingsFilePath(CString& path);
