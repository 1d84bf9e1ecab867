#include "platform/profile/ini_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/path.h"
#include "platform/profile/ini_text.h"

namespace {

// Writers of this process take turns, so that two read-modify-writes never lose each other.
std::mutex& WriteMutex() {
  static auto* mutex = new std::mutex;  // never destroyed
  return *mutex;
}

// The file's bytes; nothing with errno set (ENOENT for a missing file). The program only reads
// settings files it wrote itself, so a symlink, FIFO, folder or another user's file at the name
// is refused (EACCES), never followed, waited on or believed.
std::optional<std::string> ReadAll(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = EACCES;
    return std::nullopt;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EACCES;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int err = errno;
      ::close(fd);
      errno = err;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// The value of section/key in the file, or nothing (last error set) when the file, the section
// or the key is missing.
std::optional<std::string> LookupValue(LPCSTR section, LPCSTR key, LPCSTR fileName) {
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) return std::nullopt;
  std::optional<std::string> bytes = ReadAll(*host);
  if (!bytes) {
    plat::SetLastErrorFromErrno(errno, host->c_str());
    return std::nullopt;
  }
  std::optional<std::string> value = plat::ini::Document(std::move(*bytes)).Lookup(section, key);
  SetLastError(value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return value;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName) {
  if (out == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  out[0] = '\0';
  if (section == nullptr || key == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> value = LookupValue(section, key, fileName);
  std::string text = value ? *value : std::string(defaultValue != nullptr ? defaultValue : "");
  std::size_t count = std::min<std::size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
  return static_cast<DWORD>(count);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  if (section == nullptr || key == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> value = LookupValue(section, key, fileName);
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  return plat::ini::ParseInt(*value);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  // A key holding '=' would be read back as another key.
  if (section == nullptr || !plat::ini::FitsOnOneLine(section) ||
      (key != nullptr && (!plat::ini::FitsOnOneLine(key) || std::strchr(key, '=') != nullptr)) ||
      (value != nullptr && !plat::ini::FitsOnOneLine(value))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) return FALSE;

  std::lock_guard lock(WriteMutex());
  std::optional<std::string> bytes = ReadAll(*host);
  if (!bytes && errno != ENOENT) {
    plat::SetLastErrorFromErrno(errno, host->c_str());
    return FALSE;
  }
  plat::ini::Document document(bytes ? std::move(*bytes) : std::string());
  bool changed = key == nullptr     ? document.RemoveSection(section)
                 : value == nullptr ? document.RemoveKey(section, key)
                                    : document.Set(section, key, value);
  if (!changed) return TRUE;

  plat::fs::ReplaceOptions options;
  options.mode = 0600;
  options.keepExistingMode = true;
  if (int error = plat::fs::ReplaceFileContents(*host, document.Bytes(), options); error != 0) {
    plat::SetLastErrorFromErrno(error, host->c_str());
    return FALSE;
  }
  return TRUE;
}
