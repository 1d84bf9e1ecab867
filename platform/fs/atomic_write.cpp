/*
 * Builds the new contents in a temporary file and renames it over the target last, so a failure at
 * any step leaves the target as it was. Each step after the open runs only while no error is
 * recorded, except the close. The first errno recorded is the one returned.
 */
#include "platform/fs/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace plat::fs {
namespace {

// One write may take only part of the bytes, so the rest is offered again.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = ::write(fd, bytes.data(), bytes.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return 0;
}

}  // namespace

int ReplaceFileContents(const std::string& hostPath, std::string_view bytes, const ReplaceOptions& options) {
  mode_t mode = options.mode;
  if (options.keepExistingMode) {
    struct stat existing {};
    // The mask drops the file type bits: 0100644 becomes 0644.
    if (::stat(hostPath.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
  }

  std::string tempPath;
  int fd = -1;
  if (options.tempPath) {
    tempPath = *options.tempPath;
    fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  } else {
    std::vector<char> pattern(hostPath.begin(), hostPath.end());
    for (char c : std::string_view(".tmp.XXXXXX")) pattern.push_back(c);
    pattern.push_back('\0');
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    tempPath = pattern.data();
  }
  if (fd < 0) return errno;

  int error = WriteAll(fd, bytes);
  if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
  // Flushed before the rename, so the target's name never refers to data not yet synced.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && ::rename(tempPath.c_str(), hostPath.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(tempPath.c_str());
  return error;
}

}  // namespace plat::fs
