// CreateFileA, ReadFile, WriteFile and SetFileTime on host file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/fault.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/file_object.h"
#include "platform/fs/path.h"

namespace {

bool IsZero(const FILETIME* time) { return time == nullptr || plat::FileTimeValue(*time) == 0; }

// UTIME_OMIT tells futimens to leave that one time as it is, so either time can be set without
// reading the other first.
timespec TimeOrOmit(const FILETIME* time) {
  if (IsZero(time)) return timespec{0, UTIME_OMIT};
  return plat::TimespecFromFileTime(*time);
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                   HANDLE) {
  if (plat::fault::Hit("CreateFileA")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) return INVALID_HANDLE_VALUE;

  // Says whether the descriptor must be writable, which can be more than the caller asked for:
  // CREATE_ALWAYS turns it on below because ftruncate needs it.
  bool write = (access & GENERIC_WRITE) != 0;
  bool create = false;
  bool truncate = false;
  switch (creation) {
    case CREATE_NEW: create = true; break;
    case CREATE_ALWAYS: create = truncate = write = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: create = true; break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // A file we write to or make is never reached through a symlink; no open waits on a FIFO.
  const bool making = write || create;
  int flags = O_CLOEXEC | O_NONBLOCK | (making ? O_NOFOLLOW : 0);
  // Without write the flags keep O_RDONLY, which is 0 on Linux. GENERIC_WRITE alone gives
  // O_WRONLY; CREATE_ALWAYS with only GENERIC_READ gives O_RDWR, so the caller can still read.
  if (write) flags |= (access & GENERIC_READ) != 0 || (access & GENERIC_WRITE) == 0 ? O_RDWR : O_WRONLY;

  bool existed = !create;
  // O_EXCL makes the kernel tell whether this call made the file. If the name is taken, the two
  // "always" modes open it again below without O_CREAT and note that it existed.
  int fd = create ? ::open(host->c_str(), flags | O_CREAT | O_EXCL, 0666) : ::open(host->c_str(), flags);
  if (fd < 0 && create && creation != CREATE_NEW && errno == EEXIST) {
    existed = true;
    fd = ::open(host->c_str(), flags);
  }
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST && creation == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
    } else if (err == ELOOP && making) {
      // A symlink at the name ends here for OPEN_ALWAYS: the exclusive open fails with EEXIST,
      // then the second one with ELOOP because of O_NOFOLLOW.
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      plat::SetLastErrorFromErrno(err, host->c_str());
    }
    return INVALID_HANDLE_VALUE;
  }
  // Only a regular file is a file here. One of another user, or one that has other names too, is
  // never written or cut: its bytes are not ours to replace.
  struct stat opened {};
  // Checked on the open descriptor, not the path, so the answer is about the very file that will
  // be used. The owner and link tests skip a file this call has just made, and a plain read
  // through OPEN_EXISTING; OPEN_ALWAYS on an existing file gets them even when only reading.
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (making && existed && (opened.st_uid != ::geteuid() || opened.st_nlink > 1))) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Cutting waits until the checks above have passed. With O_TRUNC in the open call, a refused
  // file would already have lost its bytes.
  if (truncate && existed && ::ftruncate(fd, 0) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    plat::SetLastErrorFromErrno(err, host->c_str());
    return INVALID_HANDLE_VALUE;
  }
  // From here the FileObject owns the descriptor and closes it; the failure paths above have to
  // close it themselves.
  HANDLE handle = plat::NewHandle(std::make_shared<plat::fs::FileObject>(fd, *host));
  // As on Windows, "create always" and "open always" tell whether the file was there before.
  SetLastError(existed && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  // Cleared before any check, so a call that fails early reports zero bytes.
  if (read != nullptr) *read = 0;
  if (overlapped != nullptr || (buffer == nullptr && toRead != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = plat::fs::FileOfHandle(file);
  if (object == nullptr) return FALSE;
  DWORD total = 0;
  // One read may return less than asked, so the loop goes on until the request is full or the file
  // ends. Asking for 100 bytes with 60 left reads 60, then 0, and succeeds with a count of 60.
  while (total < toRead) {
    ssize_t got = ::read(object->Fd(), static_cast<char*>(buffer) + total, toRead - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      plat::SetLastErrorFromErrno(errno, object->HostPath().c_str());
      // Bytes read before the error are in the buffer and the file position has moved past them,
      // so the count is reported even on failure.
      if (read != nullptr) *read = total;
      return FALSE;
    }
    if (got == 0) break;
    total += static_cast<DWORD>(got);
  }
  if (read != nullptr) *read = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written != nullptr) *written = 0;
  if (overlapped != nullptr || (buffer == nullptr && toWrite != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = plat::fs::FileOfHandle(file);
  if (object == nullptr) return FALSE;
  DWORD total = 0;
  while (total < toWrite) {
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts
    // at offset 4096 with 5904 left.
    ssize_t done = ::write(object->Fd(), static_cast<const char*>(buffer) + total, toWrite - total);
    if (done < 0) {
      if (errno == EINTR) continue;
      plat::SetLastErrorFromErrno(errno, object->HostPath().c_str());
      if (written != nullptr) *written = total;
      return FALSE;
    }
    total += static_cast<DWORD>(done);
  }
  if (written != nullptr) *written = total;
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto object = plat::fs::FileOfHandle(file);
  if (object == nullptr) return FALSE;
  // Comes after the handle look-up, so a bad handle fails even when there is nothing to set.
  if (IsZero(lastAccess) && IsZero(lastWrite)) return TRUE;
  // futimens expects the access time first and the write time second.
  const timespec times[2] = {TimeOrOmit(lastAccess), TimeOrOmit(lastWrite)};
  if (::futimens(object->Fd(), times) != 0) {
    plat::SetLastErrorFromErrno(errno, object->HostPath().c_str());
    return FALSE;
  }
  return TRUE;
}
