// Folder creation and the single-entry look-up of FindFirstFileA.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/fs/file_calls.h"
#include "platform/fs/file_object.h"
#include "platform/fs/path.h"

namespace {

class FindObject : public plat::KernelObject {
 public:
  FindObject() : KernelObject(plat::HandleKind::Find) {}
};

// Creating a folder: a missing parent or a file in its place is "path not found" on Windows.
void SetMkdirError(int err, const std::string& host) {
  if (err == ENOENT || err == ENOTDIR) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else {
    plat::SetLastErrorFromErrno(err, host.c_str());
  }
}

// The offset after a path's root ("C:\", "C:", "\"), so that a bare root can be recognised.
std::size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && plat::fs::IsSeparator(path[2]) ? 3 : 2;
  if (!path.empty() && plat::fs::IsSeparator(path[0])) return 1;
  return 0;
}

}  // namespace

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::optional<std::string> host = plat::HostPath(path);
  if (!host) return FALSE;
  if (::mkdir(host->c_str(), 0777) != 0) {
    SetMkdirError(errno, *host);
    return FALSE;
  }
  return TRUE;
}

BOOL MakeSureDirectoryPathExists(LPCSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string_view text(path);
  std::size_t last = text.find_last_of("\\/");
  if (last == std::string_view::npos || last < RootLength(text)) return TRUE;
  std::string folders(text.substr(0, last));
  std::optional<std::string> host = plat::HostPath(folders.c_str());
  if (!host) return FALSE;

  // Most calls find the folder there already: one look instead of a walk from the root.
  struct stat existing {};
  if (::stat(host->c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return TRUE;

  // Walk down from the Linux root, making what is missing.
  for (std::size_t next = 1; next <= host->size(); ++next) {
    if (next != host->size() && (*host)[next] != '/') continue;
    std::string prefix = host->substr(0, next);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    int err = errno;
    struct stat info {};
    if (err == EEXIST && ::stat(prefix.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    if (err == EEXIST) err = ENOTDIR;  // a file stands where a folder belongs
    SetMkdirError(err, prefix);
    return FALSE;
  }
  return TRUE;
}

HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA data) {
  if (fileName == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view text(fileName);
  if (text.empty() || plat::fs::IsSeparator(text.back()) || RootLength(text) == text.size()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) return INVALID_HANDLE_VALUE;
  std::optional<plat::fs::EntryInfo> entry = plat::fs::StatEntry(*host);
  if (!entry) {
    plat::SetLastErrorFromErrno(errno, host->c_str());
    return INVALID_HANDLE_VALUE;
  }
  // npos + 1 is 0: a name without separators starts after its drive, if any.
  std::size_t nameStart = std::max(text.find_last_of("\\/") + 1, RootLength(text));
  std::string_view name = text.substr(nameStart);
  if (name.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  std::memset(data, 0, sizeof(*data));
  data->dwFileAttributes = entry->attributes;
  data->ftCreationTime = entry->creation;
  data->ftLastAccessTime = entry->access;
  data->ftLastWriteTime = entry->write;
  data->nFileSizeHigh = static_cast<DWORD>(entry->size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(entry->size);
  std::memcpy(data->cFileName, name.data(), name.size());
  return plat::NewHandle(std::make_shared<FindObject>());
}

BOOL FindClose(HANDLE find) {
  if (plat::HandleObjectAs<FindObject>(find, plat::HandleKind::Find) == nullptr) return FALSE;
  return CloseHandle(find);
}
