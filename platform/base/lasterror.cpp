// The per-thread last error and the errno tables.
#include "platform/base/lasterror.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "platform/base/exceptions.h"

namespace {

// Each thread has its own last error, and two switch tables translate errno values, one into
// Windows error numbers and one into CFileException causes. SetLastErrorFromErrno joins the first
// table to the thread's value. The tables do not group alike: ENAMETOOLONG has its own Windows
// number but shares the badPath cause, while EIO and EBADF have causes of their own but end as
// ERROR_GEN_FAILURE. A change to one table therefore needs a look at the other.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Whether the folder holding hostPath exists: tells a missing file (2) from a missing path (3).
bool ParentFolderExists(const char* hostPath) {
  // Trailing slashes go first, so "/a/b/" has the parent "/a"; "b" has "." and "/b" has "/".
  std::string path(hostPath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  std::string parent;
  if (slash == std::string::npos) {
    parent = ".";
  } else if (slash == 0) {
    parent = "/";
  } else {
    parent = path.substr(0, slash);
  }
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts. Any stat failure, a denied one
  // included, counts as no folder.
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DWORD GetLastError() noexcept { return t_lastError; }
void SetLastError(DWORD error) noexcept { t_lastError = error; }

namespace plat {

DWORD ErrorFromErrno(int err, const char* hostPathOrNull) noexcept {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      if (hostPathOrNull == nullptr) return ERROR_FILE_NOT_FOUND;
      // Building the path strings can throw, and an exception leaving this noexcept function would
      // end the process.
      try {
        return ParentFolderExists(hostPathOrNull) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      } catch (...) {
        return ERROR_FILE_NOT_FOUND;
      }
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

UINT FileCauseFromErrno(int err) noexcept {
  switch (err) {
    case 0:
      return CFileException::none;
    case ENOENT:
      return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return CFileException::badPath;
    case EMFILE:
    case ENFILE:
      return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return CFileException::accessDenied;
    case EBADF:
      return CFileException::invalidFile;
    case EIO:
      return CFileException::hardIO;
    case ETXTBSY:
    case EBUSY:
      return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return CFileException::diskFull;
    default:
      return CFileException::genericException;
  }
}

DWORD SetLastErrorFromErrno(int err, const char* hostPathOrNull) noexcept {
  // err is a copy, so the stat call made on the way may change errno without harm.
  DWORD error = ErrorFromErrno(err, hostPathOrNull);
  SetLastError(error);
  return error;
}

}  // namespace plat
