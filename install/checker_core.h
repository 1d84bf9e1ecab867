// The install worker: one object per install, running the whole job on its own thread. It reaches the
// user-interface thread only through its notification queue and its final result message 0x8201.
#pragma once

#include <string>
#include <unordered_set>

#include "install/check_file.h"
#include "install/update_notify.h"
#include "platform/framework.h"

class ICheckerAppServices;
class IPostInstallSteps;
struct CCheckerCoreTestAccess;

typedef CTypedPtrList<CPtrList, CCheckFile*> CCheckFileList;

class CCheckerCore : public CObject {
  DECLARE_DYNAMIC(CCheckerCore)

 public:
  CCheckerCore();
  // Releases a worker thread that still waits on the queue and waits for it to end before anything
  // of the object goes.
  ~CCheckerCore() override;
  CCheckerCore(const CCheckerCore&) = delete;
  CCheckerCore& operator=(const CCheckerCore&) = delete;

  // Set-up by the install page, before Start.
  void SetNotifyWindow(HWND window, UINT message);
  void SetGameFolder(LPCSTR folder);
  void SetDownloadFolder(LPCSTR folder);
  // Replace the application's services and the post-install steps (tests); null restores the default.
  void SetAppServices(ICheckerAppServices* services);
  void SetPostInstallSteps(IPostInstallSteps* steps);
  BOOL Start();

  // The queue, served by the install page under CUpdateNotifyLock.
  CUpdateNotifyList& GetNotifyList() { return m_notifyList; }
  BOOL HasNotifications() { return m_notifyList.HasRecords(); }
  void SetReply(int code, int detail);
  void ClearNotifications();

  // The update enumeration of the download engine.
  ULONGLONG GetDownloadSize();
  int GetUpdateCount();
  void BeginUpdateEnum();
  CCheckFile* GetNextUpdateFile();  // the download manager's thread; takes the enumeration lock
  void GetCompletedStats(int& count, ULONGLONG& bytes);
  void GetPrevUpdateFile();

  // Installs from the local archive named by the archive name instead of downloading.
  int InstallFromArchive();
  void SetArchiveName(LPCSTR name) { m_strArchiveName = name; }

  // What the post-install steps read and write.
  DWORD GetListNumber() const { return m_dwListNumber; }
  void GetVersionNumbers(DWORD& first, DWORD& second) const;
  void SetVersionNumbers(DWORD first, DWORD second);
  const CString& GetUrlPath() const { return m_strUrlPath; }
  ULONGLONG GetBytesNeeded() const { return m_qwBytesNeeded; }
  ICheckerAppServices& GetAppServices() const { return *m_pApp; }

  // Appends a backslash unless the text's last backslash is already its last character; an empty
  // text stays empty.
  static void AppendBackslash(CString& folder);

  // The post-install file operations; none lets a framework exception escape.
  static BOOL CreateShortcut(IShellLinkA* link, LPCSTR folder, LPCSTR name, LPCSTR target, LPCSTR arguments);
  static BOOL DeleteShortcut(LPCSTR folder, LPCSTR name);
  static BOOL DeleteFile(LPCSTR path);
  static BOOL CreateFolderPath(LPCSTR path, int* code);
  static BOOL RenameFile(LPCSTR oldPath, LPCSTR newPath);
  static BOOL MoveOrCopyFile(LPCSTR source, LPCSTR destination, DWORD* error);

  // Questions about the operating system; each fails closed.
  static BOOL IsWindows10();
  static BOOL IsVistaOrLater();
  static BOOL IsVista();

 private:
  friend struct CCheckerCoreTestAccess;

  static UINT ThreadProc(LPVOID param);
  void Run();
  BOOL Notify(DWORD type, LPCSTR text, DWORD param1, DWORD param2);
  int LoadFileList();
  int UnpackFileList(const BYTE*& data, DWORD& size);
  int ParseFileList(const BYTE* data, ULONGLONG size);
  // `destinations` holds the destinations of the records read so far; a second one is refused.
  int ParseFileRecord(CFile& file, std::unordered_set<std::string>& destinations);
  int CheckInstalledFiles();
  int CheckDiskSpace();
  int InstallFiles();
  int RequestDownload();
  int WriteVersionInfo();
  int RegisterGame();
  void PostResult(WORD kind, int code, int detail);
  void Cleanup();
  void FreeFileInfoCopy();
  int CopyArchiveEntry(CFile& archive, DWORD index, const CString& gameFolder);

  DWORD m_dwListNumber;
  CString m_strUrlPath;
  CString m_strGameFolder;
  CString m_strDownloadFolder;
  CString m_strArchiveName;
  CCheckFileList m_allFiles;
  CCheckFileList m_updateFiles;
  ULONGLONG m_qwBytesNeeded;
  BYTE* m_pFileInfoCopy;
  DWORD m_dwFileInfoCopySize;
  CWinThread* m_pThread;
  HWND m_hNotifyWnd;
  UINT m_uNotifyMsg;
  CUpdateNotifyList m_notifyList;
  int m_nReplyCode;
  int m_nReplyDetail;
  DWORD m_dwVersion1 = 0;
  DWORD m_dwVersion2 = 0;
  DWORD m_dwArchiveField = 0;
  POSITION m_posEnum = nullptr;
  CCriticalSection m_csEnum;

  ICheckerAppServices* m_pApp;
  IPostInstallSteps* m_pPostInstall;
};
