// Renames, copies, full path names and volume information.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/file_calls.h"
#include "platform/fs/path.h"

namespace {

// EXDEV has its own code here because a rename can't cross file systems; other errors go through
// the general mapping.
void SetRenameError(int err, const std::string& target) {
  if (err == EXDEV) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
  } else {
    plat::SetLastErrorFromErrno(err, target.c_str());
  }
}

// Copies src's bytes into a fresh temporary file beside target; answers its path, or errno.
int CopyToTemp(int src, const struct stat& info, const std::string& target, std::string& tempPath) {
  // mkostemp rewrites the six X's in place, so it needs a writable, null-terminated buffer.
  // Building on the target's own path keeps the file in the same folder, so the final rename stays
  // within one file system.
  std::vector<char> pattern(target.begin(), target.end());
  for (char c : std::string_view(".tmp.XXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  int out = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (out < 0) return errno;
  tempPath = pattern.data();
  int error = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = ::read(src, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    // A write may take only part of the block; done marks how far it got. The break on error
    // leaves only this inner loop, which is why error is tested again after it.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error = errno;
        break;
      }
      done += put;
    }
    if (error != 0) break;
  }
  const timespec times[2] = {info.st_atim, info.st_mtim};
  // Mode and times come after the last write, since writing would move the write time again.
  // mkostemp makes the file readable and writable by its owner alone, so the mode has to be set
  // explicitly.
  if (error == 0 && ::fchmod(out, info.st_mode & 07777) != 0) error = errno;
  if (error == 0 && ::futimens(out, times) != 0) error = errno;
  // close can report a delayed write error, so it counts as a failed copy, but it doesn't hide an
  // earlier error.
  if (::close(out) != 0 && error == 0 && errno != EINTR) error = errno;
  // On failure no temporary file stays behind; on success the caller must rename or remove it.
  if (error != 0) ::unlink(tempPath.c_str());
  return error;
}

// Applies the parts of text on top of start, which lets a relative name continue from the current
// folder. "a\.\..\b" pushes a, skips ".", drops a at ".." and ends as just b. A ".." with nothing
// left to drop is ignored, and empty parts from doubled separators vanish.
std::vector<std::string> SplitComponents(std::string_view text, std::vector<std::string> start) {
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view part = text.substr(i, j - i);
    if (part == "..") {
      if (!start.empty()) start.pop_back();
    } else if (!part.empty() && part != ".") {
      start.emplace_back(part);
    }
    i = j + 1;
  }
  return start;
}

// The lexical full form: separators as '\', "." and ".." applied, relative paths below the
// current folder's Windows form.
std::string FullPathName(std::string_view name) {
  std::string root;
  std::vector<std::string> components;
  // Has to be tested first, because a name of this kind also begins with a separator and would
  // otherwise fall into the last branch. "\\server\share\a" gets the root "\\server\share" and the
  // single component a.
  if (plat::fs::IsUncPath(name)) {
    std::vector<std::string> parts = SplitComponents(name.substr(2), {});
    root = "\\\\";
    for (std::size_t i = 0; i < parts.size() && i < 2; ++i) root += parts[i] + (i == 0 ? "\\" : "");
    components.assign(parts.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, parts.size())),
                      parts.end());
  } else if (name.size() >= 2 && name[1] == ':') {
    root = std::string(name.substr(0, 2)) + "\\";
    components = SplitComponents(name.substr(2), {});
  } else {
    std::string current = plat::WindowsPath(".");
    // Three characters cover "C:\"; a current folder without a drive has only its leading "\" as
    // root.
    std::size_t rootEnd = current.size() >= 2 && current[1] == ':' ? 3 : 1;
    root = current.substr(0, rootEnd);
    std::vector<std::string> base;
    // A leading separator keeps the current drive but drops its folders. With "C:\work" as the
    // current folder, "x\..\y" becomes "C:\work\y" and "\y" becomes "C:\y".
    if (name.empty() || !plat::fs::IsSeparator(name[0])) base = SplitComponents(current.substr(rootEnd), {});
    components = SplitComponents(name, std::move(base));
  }
  std::string result = root;
  for (const std::string& part : components) {
    // A drive root already ends in a backslash, while a network root doesn't and gets one here.
    if (result.back() != '\\') result += '\\';
    result += part;
  }
  // Splitting loses a trailing separator, so it is put back; GetFullPathNameA relies on it to tell
  // that there is no file part.
  if (!name.empty() && plat::fs::IsSeparator(name.back()) && result.back() != '\\') result += '\\';
  return result;
}

// Cuts the text to size - 1 bytes so that the terminator fits. A null or zero-sized buffer is
// skipped, which makes the text results optional.
void CopyText(LPSTR buffer, DWORD size, std::string_view text) {
  if (buffer == nullptr || size == 0) return;
  std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  if ((flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> from = plat::HostPath(existing);
  if (!from) return FALSE;
  std::optional<std::string> to = plat::HostPath(target);
  if (!to) return FALSE;
  // Without the replace flag the kernel itself refuses an existing target, so no other process can
  // slip a file in between a check and the rename.
  int result = (flags & MOVEFILE_REPLACE_EXISTING) != 0
                   ? ::rename(from->c_str(), to->c_str())
                   : ::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE);
  if (result != 0) {
    // Kept before lstat, which may overwrite errno.
    int err = errno;
    // The source's absence is reported for the source, everything else for the target.
    struct stat info {};
    SetRenameError(err, ::lstat(from->c_str(), &info) != 0 ? *from : *to);
    return FALSE;
  }
  return TRUE;
}

// The target's name only ever gets a complete copy: the bytes go to a temporary file beside it,
// and a rename puts that in place. A failure on the way leaves an existing target as it was.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
  std::optional<std::string> from = plat::HostPath(existing);
  if (!from) return FALSE;
  std::optional<std::string> to = plat::HostPath(target);
  if (!to) return FALSE;
  int src = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
  if (src < 0) {
    plat::SetLastErrorFromErrno(errno, from->c_str());
    return FALSE;
  }
  struct stat info {};
  // Only regular files are copied; a folder opens for reading without error and is turned away
  // here.
  if (::fstat(src, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(src);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat present {};
  // Saves copying the data for nothing. lstat also counts a dangling symlink as present.
  if (failIfExists && ::lstat(to->c_str(), &present) == 0) {
    ::close(src);
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  std::string tempPath;
  int error = CopyToTemp(src, info, *to, tempPath);
  ::close(src);
  if (error != 0) {
    plat::SetLastErrorFromErrno(error, to->c_str());
    return FALSE;
  }
  // The target may have appeared during the copy, so RENAME_NOREPLACE makes the final decision. In
  // the other case rename replaces a symlink at the target name, not the file it points to.
  int result = failIfExists ? ::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE)
                            : ::rename(tempPath.c_str(), to->c_str());
  if (result != 0) {
    // Kept before unlink, which may overwrite errno.
    int err = errno;
    ::unlink(tempPath.c_str());
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      plat::SetLastErrorFromErrno(err, to->c_str());
    }
    return FALSE;
  }
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (filePart != nullptr) *filePart = nullptr;
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string full = FullPathName(fileName);
  // The two results differ by the terminator: "C:\a" returns 5 when the buffer is too small or
  // null, and 4 once copied. A result at or above bufferLength therefore means nothing was
  // written.
  if (buffer == nullptr || bufferLength < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  // Points into the caller's buffer, just after the last backslash: offset 3 for "C:\a". It stays
  // null when the path ends in a backslash.
  if (filePart != nullptr && full.back() != '\\') *filePart = buffer + full.find_last_of('\\') + 1;
  return static_cast<DWORD>(full.size());
}

BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serial,
                           LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  // A null root is looked up as "\".
  std::optional<std::string> host = plat::HostPath(rootPath != nullptr ? rootPath : "\\");
  if (!host) return FALSE;
  struct stat info {};
  if (::stat(host->c_str(), &info) != 0) {
    plat::SetLastErrorFromErrno(errno, host->c_str());
    return FALSE;
  }
  if (!S_ISDIR(info.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Results are written only after the folder checks have passed, so a failed call leaves the
  // caller's variables alone. Each one may be null.
  CopyText(volumeName, volumeNameSize, "");
  if (serial != nullptr) *serial = 0;
  if (maxComponentLength != nullptr) *maxComponentLength = 255;
  if (fileSystemFlags != nullptr) *fileSystemFlags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES;
  CopyText(fileSystemName, fileSystemNameSize, "");
  return TRUE;
}
