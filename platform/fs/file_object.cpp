/*
 * Holds the descriptor behind a file handle and reads an entry's details through statx. A
 * FileObject owns its descriptor until Close or the destructor gives it up, whichever comes first.
 */
#include "platform/fs/file_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/fs_types.h"

namespace plat::fs {

FileObject::~FileObject() {
  if (fd_ >= 0) ::close(fd_);
}

BOOL FileObject::Close() {
  if (fd_ < 0) return TRUE;
  int fd = fd_;
  // Cleared before closing, so a second Close or the destructor can't close a number the system
  // has since reused.
  fd_ = -1;
  // Linux has released the descriptor even when close reports EINTR, so that counts as success.
  if (::close(fd) != 0 && errno != EINTR) {
    SetLastErrorFromErrno(errno, hostPath_.c_str());
    return FALSE;
  }
  return TRUE;
}

std::shared_ptr<FileObject> FileOfHandle(HANDLE handle) {
  return plat::HandleObjectAs<FileObject>(handle, plat::HandleKind::File);
}

std::optional<EntryInfo> StatEntry(const std::string& hostPath) {
  struct statx info {};
  // Flags of 0 follow a symlink to its target.
  if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return std::nullopt;
  auto fileTime = [](const statx_timestamp& t) {
    return plat::FileTimeFromTimespec(timespec{static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)});
  };
  EntryInfo entry{};
  bool folder = S_ISDIR(info.stx_mode);
  entry.attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((info.stx_mode & S_IWUSR) == 0) entry.attributes |= FILE_ATTRIBUTE_READONLY;
  entry.write = fileTime(info.stx_mtime);
  entry.access = fileTime(info.stx_atime);
  entry.creation = (info.stx_mask & STATX_BTIME) != 0 ? fileTime(info.stx_btime) : entry.write;
  entry.size = folder ? 0 : info.stx_size;
  return entry;
}

}  // namespace plat::fs
