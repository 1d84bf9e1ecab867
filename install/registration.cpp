// The version step and the registration step of an install, and the worker's shell-link writer.
#include "install/registration.h"

#include <new>
#include <string>

#include "app/app_names.h"
#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/post_install_constants.h"
#include "install/version_info.h"
#include "install/version_numbers.h"

namespace {

// Fixed names of the registration.
constexpr char kMakerFolder[] = "BRELSTONE";
constexpr char kGameMenuFolder[] = "カルデナ Online HD";
constexpr char kInstallerShortcut[] = "カルデナ Online HD のインストール";
constexpr char kSettingsShortcut[] = "カルデナ Online HD の起動環境設定";
constexpr char kCheckerShortcut[] = "ファイルの確認と修復";
constexpr char kGameProgram[] = "kardoHD.exe";
constexpr char kFileChecker[] = "filechecker\\filechkHD.exe";
constexpr char kReadMe[] = "ReadMe.txt";
constexpr char kMenuInternetShortcut[] = "カルデナ Online HD.url";
constexpr char kGameInternetShortcut[] = "wexogame.url";
constexpr char kHelperLibrary[] = "GameuxInstallHelper.dll";
constexpr char kDefinitionLibrary[] = "GDF.dll";
constexpr char kUninstallFolder[] = "InstallShield Installation Information";
constexpr char kUninstaller[] = "setup.exe";
constexpr char kLinkExtension[] = ".lnk";
// Passed to both the game entry and its tasks in RegisterWithGameExplorer, so the two are
// registered for the same scope.
constexpr int kInstallScope = 2;  // the current user

// The shell's folder of that id as it gives it, or "" when it gives none.
CString ShellFolder(int csidl) {
  CString folder;
  LPITEMIDLIST items = nullptr;
  // The shell allocates the item list and the caller owns it, so it is freed even when the list
  // has no file-system path; in that case the folder stays empty and callers skip their step.
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items != nullptr) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(items, path)) folder = path;
    CoTaskMemFree(items);
  }
  return folder;
}

CString ProgramFilesFolder() {
  char path[MAX_PATH] = {};
  CString folder;
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, path))) folder = path;
  // A folder that was found ends in a backslash, so callers append names directly.
  // RegisterWithGameExplorer takes an empty result to mean that the folder is unknown, so an empty
  // string has to come through this call still empty.
  CCheckerCore::AppendBackslash(folder);
  return folder;
}

// Creates or truncates the file and writes the portal's internet shortcut in one write; a file
// that cannot be opened, written or closed is skipped.
void WriteInternetShortcut(const CString& path) {
  CString text;
  text.Format("[InternetShortcut]\r\nURL=%s\r\n", kPortalAddress);
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) return;
  try {
    file.Write(text.GetString(), static_cast<UINT>(text.GetLength()));
    file.Close();
  } catch (CException* e) {
    // MFC throws its exceptions by pointer and the catcher has to delete them. If Write threw, the
    // CFile destructor closes the handle.
    e->Delete();
  }
}

// One link object serves both shortcuts. That works because CreateShortcut sets target, arguments
// and description anew each time: the null arguments of the second call become "", so the "-e" of
// the first does not carry over.
void CreateMenuShortcuts(IShellLinkA* link, const CString& menuFolder, const CString& gameFolder) {
  CCheckerCore::CreateShortcut(link, menuFolder, kSettingsShortcut, gameFolder + kGameProgram, "-e");
  CCheckerCore::CreateShortcut(link, menuFolder, kCheckerShortcut, gameFolder + kFileChecker, nullptr);
}

// The Start-menu step inside its COM bracket. Without a Programs folder there is no menu folder
// to write into, and nothing is made.
void CreateStartMenuEntries(const CString& menuFolder, const CString& gameFolder) {
  // An apartment that was already initialized gives S_FALSE, which counts as success and still
  // needs its CoUninitialize. A real failure must not be balanced, hence the test of this result
  // at the end.
  const HRESULT initialized = CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      link != nullptr && !menuFolder.IsEmpty()) {
    // A system for which IsWindows10 is false and IsVistaOrLater is true gets neither branch, so
    // no menu entries are written there.
    if (CCheckerCore::IsWindows10()) {
      WriteInternetShortcut(menuFolder + "\\" + kMenuInternetShortcut);
      CreateMenuShortcuts(link, menuFolder, gameFolder);
    }
    if (!CCheckerCore::IsVistaOrLater()) CreateMenuShortcuts(link, menuFolder, gameFolder);
  }
  // The link may exist even though the menu folder was empty, so it is released outside the
  // branch, and before CoUninitialize, because no COM object may be used after that.
  if (link != nullptr) link->Release();
  if (SUCCEEDED(initialized)) CoUninitialize();
}

// UTF-16 through the ANSI code page, as the helper takes its texts.
std::u16string Wide(const CString& text) {
  // With a length of -1 the count includes the terminating null, which the final resize takes off
  // again: "Readme.txt" needs 11 units and ends as a string of 10. An empty text needs 1 unit and
  // ends empty; 0 means the conversion failed.
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string wide(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(static_cast<std::size_t>(units - 1));
  return wide;
}

// Entry points looked up in the helper library, valid only while it stays loaded. They are used
// all or none: a library that lacks one of them is treated as if there were no helper.
struct GameExplorerHelper {
  GenerateGUIDFn generateGuid = nullptr;
  AddToGameExplorerWFn addGame = nullptr;
  CreateTaskWFn createTask = nullptr;
  bool Complete() const { return generateGuid != nullptr && addGame != nullptr && createTask != nullptr; }
};

// One call of the helper's CreateTask. The index counts separately within each support group, so 0
// and 1 occur in both. The path is composed at run time and therefore owned; name and arguments
// point at literals.
struct Task {
  int support;
  int index;
  const char* name;
  CString path;
  const char* arguments;
};

// Steps 8 to 13 of the registration: the helper's calls around "wexogame.url".
void RegisterWithGameExplorer(const CString& gameFolder) {
  const CString programFiles = ProgramFilesFolder();
  // The folder must already end in a backslash, which RegisterInstalledGame sees to. When loading
  // fails the function goes on, since the internet shortcut is written with or without the helper.
  HMODULE library = LoadLibraryA(gameFolder + kHelperLibrary);
  GameExplorerHelper helper;
  if (library != nullptr) {
    helper.addGame = reinterpret_cast<AddToGameExplorerWFn>(GetProcAddress(library, "AddToGameExplorerW"));
    helper.generateGuid = reinterpret_cast<GenerateGUIDFn>(GetProcAddress(library, "GenerateGUID"));
    helper.createTask = reinterpret_cast<CreateTaskWFn>(GetProcAddress(library, "CreateTaskW"));
  }
  const bool useHelper = library != nullptr && helper.Complete();

  try {
    const std::u16string folder = Wide(gameFolder);
    const std::u16string definition = Wide(gameFolder + kDefinitionLibrary);
    // The same GUID goes to the game entry and to each task; it is what ties the tasks to the
    // game, so it must be generated before the other calls.
    GUID guid{};
    if (useHelper) {
      helper.generateGuid(&guid);
      helper.addGame(definition.c_str(), folder.c_str(), kInstallScope, &guid);
    }

    const CString gameShortcut = gameFolder + kGameInternetShortcut;
    // Written before the tasks are made, because the first task launches this file.
    WriteInternetShortcut(gameShortcut);

    if (useHelper) {
      // The uninstaller's path relies on the trailing backslash from ProgramFilesFolder, and the
      // two site paths begin with a slash because the maker's address has none at its end.
      const Task tasks[] = {
          {0, 0, "プレイ", gameShortcut, ""},
          {0, 1, "Readme.txt", gameFolder + kReadMe, ""},
          {0, 2, "環境設定", gameFolder + kGameProgram, "-e"},
          {0, 3, "ファイルの確認と修復", gameFolder + kFileChecker, ""},
          {0, 4, "カルデナ Online HD の削除",
           programFiles + kUninstallFolder + "\\" + kEarlierSetupProductCode + "\\" + kUninstaller, "-runfromtemp"},
          {1, 0, "公式サイト", CString(kMakerSiteAddress) + "/krd/", ""},
          {1, 1, "オンラインマニュアル", CString(kMakerSiteAddress) + "/krd/onlinemanual/", ""},
      };
      for (const Task& task : tasks) {
        // Without the shell's program-files folder the uninstaller's path is unknown: no task for it.
        if (task.support == 0 && task.index == 4 && programFiles.IsEmpty()) continue;
        // Named locals keep the converted texts alive until the call returns; the helper gets only
        // pointers into them.
        const std::u16string name = Wide(task.name);
        const std::u16string path = Wide(task.path);
        const std::u16string arguments = Wide(task.arguments);
        helper.createTask(kInstallScope, &guid, task.support, task.index, name.c_str(), path.c_str(),
                          arguments.c_str());
      }
    }
  } catch (const std::bad_alloc&) {
    // No memory for the texts: the registration ends here, as any failure of the helper would.
  }
  // Placed after the catch so that the library is also freed when memory ran out, and after the
  // last call through its pointers.
  if (library != nullptr) FreeLibrary(library);
}

}  // namespace

int WriteInstalledVersion(CCheckerCore& worker) {
  HKEY key = nullptr;
  // The key is opened, not created. Without it the worker's numbers are still packed below and
  // only the record is left out.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, appnames::kGameFolderKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
    key = nullptr;
  DWORD first = 0;
  DWORD second = 0;
  worker.GetVersionNumbers(first, second);
  first = PackVersionNumber(first);
  second = PackVersionNumber(second);
  // The worker keeps the packed numbers from here on, so a second run of this step would hand
  // already packed numbers to PackVersionNumber.
  worker.SetVersionNumbers(first, second);
  if (key != nullptr) {
    CMMORPGBaseVersionInfo record;
    // Only the low 16 bits of each packed number are stored: 0x00012345 would be recorded as
    // 0x2345. A reader needs the same list number as seed.
    record.SetRegVersion16(key, worker.GetListNumber(), static_cast<WORD>(first), static_cast<WORD>(second));
    RegCloseKey(key);
  }
  return 0;
}

int RegisterInstalledGame(CCheckerCore& worker) {
  CString gameFolder;
  // The one failure that is reported. The later steps are attempted as far as the system allows,
  // and their failures do not change the result 0.
  if (!worker.GetAppServices().GetGameFolder(gameFolder) || gameFolder.IsEmpty()) return -500;
  CCheckerCore::AppendBackslash(gameFolder);

  CString menuFolder = ShellFolder(CSIDL_PROGRAMS);
  if (!menuFolder.IsEmpty()) {
    CCheckerCore::AppendBackslash(menuFolder);
    // The menu folder is kept without a trailing backslash; LinkPath and the internet shortcut's
    // path add their own.
    menuFolder += CString(kMakerFolder) + "\\" + kGameMenuFolder;
    CreateDirectoryA(menuFolder, nullptr);
    CCheckerCore::DeleteShortcut(menuFolder, kInstallerShortcut);
  }
  // This id names the real directory of desktop files, whereas CSIDL_DESKTOP is the shell's
  // virtual root.
  const CString desktopFolder = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  if (!desktopFolder.IsEmpty()) CCheckerCore::DeleteShortcut(desktopFolder, kInstallerShortcut);

  CreateStartMenuEntries(menuFolder, gameFolder);
  RegisterWithGameExplorer(gameFolder);
  return 0;
}

namespace {

// Creating and deleting both build the path here, so a shortcut is found again under the name it
// was made with: folder "C:\Menu" and name "Game" give "C:\Menu\Game.lnk".
CString LinkPath(LPCSTR folder, LPCSTR name) {
  CString path(folder);
  CCheckerCore::AppendBackslash(path);
  return path + name + kLinkExtension;
}

}  // namespace

BOOL CCheckerCore::CreateShortcut(IShellLinkA* link, LPCSTR folder, LPCSTR name, LPCSTR target, LPCSTR arguments) {
  if (link == nullptr || folder == nullptr || name == nullptr || target == nullptr) return FALSE;
  const CString path = LinkPath(folder, name);
  link->SetPath(target);
  // Set even when there are none, since the caller may pass a link that still holds the arguments
  // of an earlier shortcut.
  link->SetArguments(arguments != nullptr ? arguments : "");
  link->SetDescription("");

  IPersistFile* file = nullptr;
  // QueryInterface adds a reference of its own, released below; the link itself stays with the
  // caller.
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || file == nullptr) return FALSE;
  DeleteFile(path);
  WCHAR widePath[MAX_PATH];
  // The buffer holds 259 units and the terminator. A longer path makes the conversion return 0, so
  // nothing is saved and the result is FALSE, though the old shortcut is already gone by then.
  const BOOL fits = MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) != 0;
  if (fits) file->Save(widePath, TRUE);
  file->Release();
  return fits;
}

// Also FALSE when there is no such shortcut, which is the usual case on a first install;
// RegisterInstalledGame ignores the result.
BOOL CCheckerCore::DeleteShortcut(LPCSTR folder, LPCSTR name) {
  if (folder == nullptr || name == nullptr) return FALSE;
  return DeleteFile(LinkPath(folder, name));
}
