/*
 * Answers the Windows calls for special folders, the temporary folder and the program's path from
 * the Linux environment. SpecialFolderPath maps a CSIDL to a Folder, asks FolderHostPath for its
 * host path and turns that into a Windows-shaped one, which the shell calls copy into a buffer or
 * wrap in an item list. FolderHostPath prefers an entry of the shared replacement table, guarded
 * by its mutex and emptied by a reset hook, over the default. GetTempPathA and GetModuleFileNameA
 * call FolderHostPath directly.
 */
#include "platform/fs/special_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/base/reset.h"
#include "platform/fs/path.h"
#include "platform/fs/private_folder.h"

namespace plat::fs {
namespace {

constexpr std::array<char, 4> kItemListMagic = {'P', 'I', 'D', 'L'};
// Must match the number of Folder values, since a Folder cast to an integer indexes both arrays;
// Module, the last, is 6.
constexpr std::size_t kFolderCount = 7;

// Two arrays tell three states apart: not replaced means the default applies, replaced with a path
// means that path, and replaced without one means the folder is unavailable.
struct Replacements {
  std::mutex mutex;
  std::array<bool, kFolderCount> replaced{};
  std::array<std::optional<std::string>, kFolderCount> paths;
};

void ClearReplacements();

// The static's initialiser runs once, even with several threads, so the reset hook is registered a
// single time, on first use.
Replacements& TheReplacements() {
  static Replacements* replacements = [] {
    auto* made = new Replacements;  // never destroyed: used during static destruction too
    plat::detail::AddResetHook(&ClearReplacements);
    return made;
  }();
  return *replacements;
}

void ClearReplacements() {
  Replacements& r = TheReplacements();
  std::lock_guard lock(r.mutex);
  r.replaced = {};
  r.paths = {};
}

// A relative value counts as unset, as the XDG rules ask, so callers can append to the result
// without checking it.
std::optional<std::string> AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

// One entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents" (shell-quoted; only $HOME and
// absolute paths are meaningful).
std::optional<std::string> UserDir(const char* key) {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string prefix = std::string(key) + "=";
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    // The prefix includes the "=", so a longer key that starts with the same letters does not
    // match, and a line commented out with "#" fails the comparison.
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string_view value = std::string_view(line).substr(start + prefix.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    // The first line with the key decides: a malformed value ends the search, and the caller falls
    // back to its default folder.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      text += value[i];
    }
    // Character 5 must end the name: "$HOME/Documents" passes, while "$HOMER/x" fails here and,
    // not being absolute, gives nothing.
    if (text.rfind("$HOME", 0) == 0 && (text.size() == 5 || text[5] == '/'))
      return HomeFolder() + text.substr(5);
    if (!text.empty() && text[0] == '/') return text;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> ModulePath() {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return target.string();
}

// The user's own temporary folder, as Windows gives each user one: below $XDG_RUNTIME_DIR, which
// is private by its own rules, else a folder named for the user below $TMPDIR or /tmp.
std::optional<std::string> DefaultTempFolder() {
  // When the runtime folder cannot be made or is not private, the search goes on to the shared
  // location.
  if (auto runtime = AbsoluteEnv("XDG_RUNTIME_DIR"))
    if (auto folder = PrivateFolder(*runtime + "/starter-temp")) return folder;
  const std::string shared = AbsoluteEnv("TMPDIR").value_or("/tmp");
  // The user id in the name keeps users apart, because several of them may share this parent.
  return PrivateFolder(shared + "/starter-temp-" + std::to_string(::getuid()));
}

std::optional<std::string> DefaultHostPath(Folder folder) {
  switch (folder) {
    case Folder::Documents:
      if (auto dir = UserDir("XDG_DOCUMENTS_DIR")) return dir;
      return HomeFolder() + "/Documents";
    case Folder::Programs:
      if (auto data = AbsoluteEnv("XDG_DATA_HOME")) return *data + "/applications";
      return HomeFolder() + "/.local/share/applications";
    case Folder::Desktop:
      if (auto dir = UserDir("XDG_DESKTOP_DIR")) return dir;
      return HomeFolder() + "/Desktop";
    // There is no default, so this folder is available only after ReplaceFolder has given it a
    // path.
    case Folder::NetHood:
      return std::nullopt;
    case Folder::ProgramFiles:
      return std::string("/opt");
    case Folder::Temp:
      return DefaultTempFolder();
    case Folder::Module:
      return ModulePath();
  }
  return std::nullopt;
}

std::optional<Folder> FolderOfCsidl(int csidl) {
  // The flags are masked off so that CSIDL_PERSONAL | CSIDL_FLAG_CREATE still picks Documents;
  // SpecialFolderPath reads the create flag from the unmasked value.
  switch (csidl & ~(CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_VERIFY)) {
    case CSIDL_PERSONAL: return Folder::Documents;
    case CSIDL_PROGRAMS: return Folder::Programs;
    case CSIDL_DESKTOPDIRECTORY: return Folder::Desktop;
    case CSIDL_NETHOOD: return Folder::NetHood;
    case CSIDL_PROGRAM_FILES: return Folder::ProgramFiles;
    default: return std::nullopt;
  }
}

// Copies text with its terminator into a MAX_PATH buffer; FALSE (and "") when it does not fit.
BOOL FillPathBuffer(const std::string& text, LPSTR out) {
  // The terminator needs a byte too, so the longest text accepted has MAX_PATH - 1 characters.
  if (text.size() >= MAX_PATH) {
    out[0] = '\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return TRUE;
}

// The Windows-shaped path of a special folder, made when asked; nothing with the last error set.
std::optional<std::string> SpecialFolderPath(int csidl, bool create, HRESULT* result) {
  std::optional<Folder> folder = FolderOfCsidl(csidl);
  if (!folder) {
    SetLastError(ERROR_INVALID_PARAMETER);
    *result = E_INVALIDARG;
    return std::nullopt;
  }
  std::optional<std::string> host = FolderHostPath(*folder);
  // Mapping comes before creation, so no folder is made by the create step below for a path that
  // is then refused.
  std::optional<std::string> windows = host ? MappedWindowsPath(*host) : std::nullopt;
  if (!windows) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    *result = E_FAIL;
    return std::nullopt;
  }
  if (create || (csidl & CSIDL_FLAG_CREATE) != 0) {
    std::error_code error;
    // An existing folder is no error here, and missing parents are made as well.
    std::filesystem::create_directories(*host, error);
    if (error) {
      SetLastErrorFromErrno(error.value(), host->c_str());
      *result = E_FAIL;
      return std::nullopt;
    }
  }
  *result = S_OK;
  return windows;
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  // A missing account also returns 0 but leaves found null, hence both checks. pw_dir points into
  // the local buffer, so it is copied into the returned string.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/";
}

std::string ConfigHome() {
  if (auto config = AbsoluteEnv("XDG_CONFIG_HOME")) return *config;
  return HomeFolder() + "/.config";
}

std::optional<std::string> FolderHostPath(Folder folder) {
  auto index = static_cast<std::size_t>(folder);
  std::optional<std::string> replacement;
  bool replaced = false;
  {
    Replacements& r = TheReplacements();
    // The lock covers only the copying of the entry; the file system work of DefaultHostPath and
    // PrivateFolder runs after its release.
    std::lock_guard lock(r.mutex);
    replaced = r.replaced[index];
    replacement = r.paths[index];
  }
  if (!replaced) return DefaultHostPath(folder);
  // A replaced temporary folder is held to the same rules as the default one.
  if (folder == Folder::Temp && replacement) return PrivateFolder(*replacement);
  return replacement;
}

void ReplaceFolder(Folder folder, std::optional<std::string> hostPath) {
  auto index = static_cast<std::size_t>(folder);
  Replacements& r = TheReplacements();
  std::lock_guard lock(r.mutex);
  r.replaced[index] = true;
  r.paths[index] = std::move(hostPath);
}

}  // namespace plat::fs

namespace plat {

LPITEMIDLIST MakeItemList(std::string_view windowsPath) {
  const std::size_t magic = plat::fs::kItemListMagic.size();
  // The block comes from malloc because CoTaskMemFree and ILFree release it with free. It holds
  // the magic, the text and a terminator: "C:\x" takes 4 + 4 + 1 = 9 bytes.
  auto* block = static_cast<char*>(std::malloc(magic + windowsPath.size() + 1));
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(block, plat::fs::kItemListMagic.data(), magic);
  std::memcpy(block + magic, windowsPath.data(), windowsPath.size());
  block[magic + windowsPath.size()] = '\0';
  return reinterpret_cast<LPITEMIDLIST>(block);
}

std::optional<std::string> ItemListPath(LPCITEMIDLIST items) {
  if (items == nullptr) return std::nullopt;
  const auto* block = reinterpret_cast<const char*>(items);
  // The magic is compared before the text is read, so the pointer must lead to at least four
  // readable bytes.
  if (std::memcmp(block, plat::fs::kItemListMagic.data(), plat::fs::kItemListMagic.size()) != 0)
    return std::nullopt;
  return std::string(block + plat::fs::kItemListMagic.size());
}

}  // namespace plat

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, LPITEMIDLIST* items) {
  if (items == nullptr) return E_INVALIDARG;
  *items = nullptr;
  HRESULT result = E_FAIL;
  std::optional<std::string> path = plat::fs::SpecialFolderPath(csidl, false, &result);
  if (!path) return result;
  *items = plat::MakeItemList(*path);
  return *items != nullptr ? S_OK : E_OUTOFMEMORY;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST items, LPSTR path) {
  if (path == nullptr) return FALSE;
  std::optional<std::string> text = plat::ItemListPath(items);
  if (!text) {
    path[0] = '\0';
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return plat::fs::FillPathBuffer(*text, path);
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
  if (path == nullptr) return FALSE;
  // Emptied before the lookup, so a failure leaves "" in the caller's buffer.
  path[0] = '\0';
  HRESULT result = E_FAIL;
  std::optional<std::string> text = plat::fs::SpecialFolderPath(csidl, create != FALSE, &result);
  return text ? plat::fs::FillPathBuffer(*text, path) : FALSE;
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  if (path == nullptr) return E_INVALIDARG;
  path[0] = '\0';
  HRESULT result = E_FAIL;
  std::optional<std::string> text = plat::fs::SpecialFolderPath(csidl, false, &result);
  if (!text) return result;
  return plat::fs::FillPathBuffer(*text, path) ? S_OK : E_FAIL;
}

// malloc(0) may return null, so one byte is asked for instead and null keeps meaning that memory
// ran out.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes != 0 ? bytes : 1); }
void CoTaskMemFree(LPVOID block) { std::free(block); }
void ILFree(LPITEMIDLIST items) { std::free(items); }

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  std::optional<std::string> host = plat::fs::FolderHostPath(plat::Folder::Temp);
  std::optional<std::string> windows = host ? plat::fs::MappedWindowsPath(*host) : std::nullopt;
  if (!windows) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::string text = *windows;
  // A drive's own root, such as "C:\", already ends in a backslash.
  if (text.back() != '\\') text += '\\';
  // The size needed counts the terminator but the length on success does not: for "C:\T\" the
  // answers are 6 and 5.
  if (buffer == nullptr || bufferLength < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size) {
  std::optional<std::string> host = plat::fs::FolderHostPath(plat::Folder::Module);
  if (!host) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Uses WindowsPath without the round-trip check, so a program whose name would not translate
  // back still gets a path.
  std::string text = plat::WindowsPath(*host);
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // With size 8 and a text of 10 characters, 7 are copied, the terminator goes to index 7 and the
  // answer is 8.
  if (text.size() >= size) {
    std::memcpy(fileName, text.data(), size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}
