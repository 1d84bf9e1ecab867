/*
 * Carries out the framework's file calls with POSIX descriptors, each kept in a file object behind
 * m_hFile. Open turns the name into a host path, opens it and registers the object; reading,
 * writing and seeking then look the descriptor up again on each call, so using a closed file
 * throws invalidFile. The static calls work from names alone. Open and GetStatus answer FALSE on
 * failure, while the throwing calls pass on both a CFileException cause and a Windows error
 * number.
 */
#include "platform/fs/cfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/fault.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/file_object.h"
#include "platform/fs/path.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// The cause for a failure that happened before any system call: the path itself.
int CauseOfPathError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE: return CFileException::badPath;
    default: return CFileException::genericException;
  }
}

// Reads the last error, so it must run directly after the failed path conversion.
[[noreturn]] void ThrowPathError(LPCSTR fileName) {
  DWORD error = GetLastError();
  AfxThrowFileException(CauseOfPathError(error), static_cast<LONG>(error), fileName);
}

// The host path serves the error mapping; the exception names the file as the caller wrote it.
[[noreturn]] void ThrowErrnoFor(int err, const std::string& host, LPCSTR fileName) {
  AfxThrowFileException(static_cast<int>(plat::FileCauseFromErrno(err)),
                        static_cast<LONG>(plat::ErrorFromErrno(err, host.c_str())), fileName);
}

std::string HostOrThrow(LPCSTR fileName) {
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) ThrowPathError(fileName);
  return *host;
}

// The Windows calendar route back: local calendar time less the UTC offset in force now.
bool TimespecOfLocal(CTime time, timespec& out) {
  SYSTEMTIME calendar{};
  FILETIME local{};
  FILETIME utc{};
  if (!time.GetAsSystemTime(calendar) || !SystemTimeToFileTime(&calendar, &local) ||
      !LocalFileTimeToFileTime(&local, &utc))
    return false;
  out = plat::TimespecFromFileTime(utc);
  return true;
}

}  // namespace

// m_bCloseOnDelete stays false, so the handle remains the caller's to close unless Close or Abort
// is called.
CFile::CFile(HANDLE file) : m_hFile(file) {}

// Inside a constructor the virtual call reaches CFile::Open, not a derived override.
CFile::CFile(LPCSTR fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error))
    AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() {
  if (m_hFile != hFileNull && m_bCloseOnDelete) CloseHandle(m_hFile);
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  // Every refusal goes through here so that the last error and the optional exception object
  // agree.
  auto fail = [&](int cause, DWORD osError) {
    SetLastError(osError);
    if (error != nullptr) {
      error->m_cause = cause;
      error->m_lOsError = static_cast<LONG>(osError);
      error->m_strFileName = fileName;
    }
    return FALSE;
  };
  // Opening over a handle already held would lose that handle.
  if (m_hFile != hFileNull) return fail(CFileException::genericException, ERROR_INVALID_PARAMETER);
  if (plat::fault::Hit("CreateFileA")) return fail(CFileException::genericException, ERROR_NOT_ENOUGH_MEMORY);
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) {
    DWORD osError = GetLastError();
    return fail(CauseOfPathError(osError), osError);
  }

  int flags = O_CLOEXEC;
  // The low two bits select the access and 3 matches no mode. For 0x1001 they give modeWrite, and
  // the modeCreate bit then adds O_CREAT and O_TRUNC.
  switch (openFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: return fail(CFileException::genericException, ERROR_INVALID_PARAMETER);
  }
  // modeNoTruncate counts only together with modeCreate: an existing file then keeps its bytes and
  // a missing one is made.
  if ((openFlags & modeCreate) != 0) flags |= (openFlags & modeNoTruncate) != 0 ? O_CREAT : O_CREAT | O_TRUNC;

  int fd = ::open(host->c_str(), flags, 0666);
  if (fd < 0) {
    int err = errno;
    return fail(static_cast<int>(plat::FileCauseFromErrno(err)), plat::ErrorFromErrno(err, host->c_str()));
  }
  struct stat info {};
  // POSIX lets a directory be opened for reading, so it is turned away here; no object holds the
  // descriptor yet, hence the direct close.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(CFileException::accessDenied, ERROR_ACCESS_DENIED);
  }
  // The host path is stored beside the descriptor because ThrowErrno needs it later.
  m_hFile = plat::NewHandle(std::make_shared<plat::fs::FileObject>(fd, *host));
  m_strFileName = fileName;
  m_bCloseOnDelete = true;
  return TRUE;
}

int CFile::Descriptor() const {
  auto object = plat::fs::FileOfHandle(m_hFile);
  if (object == nullptr)
    AfxThrowFileException(CFileException::invalidFile, static_cast<LONG>(ERROR_INVALID_HANDLE), m_strFileName);
  return object->Fd();
}

// The error arrives by value, so the handle lookup cannot disturb it. Without an object the host
// path is empty.
void CFile::ThrowErrno(int err) const {
  auto object = plat::fs::FileOfHandle(m_hFile);
  ThrowErrnoFor(err, object != nullptr ? object->HostPath() : std::string(), m_strFileName);
}

// Short reads are continued until the count is met or the file ends: asking for 100 bytes with 30
// left returns 30.
UINT CFile::Read(void* buffer, UINT count) {
  int fd = Descriptor();
  UINT total = 0;
  while (total < count) {
    ssize_t got = ::read(fd, static_cast<char*>(buffer) + total, count - total);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowErrno(errno);
    if (got == 0) break;
    total += static_cast<UINT>(got);
  }
  return total;
}

// Partial writes are continued; when a later one fails, the bytes already written stay in the
// file.
void CFile::Write(const void* buffer, UINT count) {
  int fd = Descriptor();
  UINT total = 0;
  while (total < count) {
    ssize_t done = ::write(fd, static_cast<const char*>(buffer) + total, count - total);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) ThrowErrno(errno);
    total += static_cast<UINT>(done);
  }
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  // EINVAL means the descriptor is of a kind that cannot be synced, which is not treated as a
  // failure.
  if (::fsync(Descriptor()) != 0 && errno != EINVAL) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  // The members are cleared before closing, so if this throws, the object already counts as closed
  // and the destructor does not close the handle again.
  HANDLE handle = m_hFile;
  m_hFile = hFileNull;
  m_bCloseOnDelete = false;
  if (!CloseHandle(handle)) {
    DWORD error = GetLastError();
    AfxThrowFileException(error == ERROR_INVALID_HANDLE ? CFileException::invalidFile : CFileException::hardIO,
                          static_cast<LONG>(error), m_strFileName);
  }
}

void CFile::Abort() {
  if (m_hFile == hFileNull) return;
  CloseHandle(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = false;
}

void CFile::SetLength(ULONGLONG newLength) {
  // Growing fills the new part with zeros; the file position does not move either way.
  if (::ftruncate(Descriptor(), static_cast<off_t>(newLength)) != 0) ThrowErrno(errno);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  // An unknown origin becomes -1 and is reported as EINVAL. Otherwise the result is the new
  // position from the start: -10 from the end of a 100-byte file gives 90.
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
  if (whence < 0) ThrowErrno(EINVAL);
  off_t position = ::lseek(Descriptor(), static_cast<off_t>(offset), whence);
  if (position < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(position);
}

ULONGLONG CFile::GetLength() const {
  struct stat info {};
  if (::fstat(Descriptor(), &info) != 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(info.st_size);
}

ULONGLONG CFile::GetPosition() const {
  // A move of zero bytes from the current place reports the position without changing it.
  off_t position = ::lseek(Descriptor(), 0, SEEK_CUR);
  if (position < 0) ThrowErrno(errno);
  return static_cast<ULONGLONG>(position);
}

// Goes by the stored name, not the descriptor, so it still works after Close, which keeps the
// name.
BOOL CFile::GetStatus(CFileStatus& status) const { return GetStatus(m_strFileName, status); }

BOOL CFile::GetStatus(LPCSTR fileName, CFileStatus& status) {
  std::optional<std::string> host = plat::HostPath(fileName);
  if (!host) return FALSE;
  char fullName[MAX_PATH];
  DWORD length = GetFullPathNameA(fileName, MAX_PATH, fullName, nullptr);
  // When the buffer is too small, GetFullPathNameA returns the size needed, so a length of
  // MAX_PATH or more means there is no usable name.
  if (length == 0 || length >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  std::optional<plat::fs::EntryInfo> entry = plat::fs::StatEntry(*host);
  if (!entry) {
    plat::SetLastErrorFromErrno(errno, host->c_str());
    return FALSE;
  }
  status.m_mtime = CTime(entry->write);
  status.m_atime = CTime(entry->access);
  status.m_ctime = CTime(entry->creation);
  status.m_size = entry->size;
  status.m_attribute = static_cast<BYTE>(entry->attributes);
  // The length leaves out the terminator, hence the extra byte; 259 characters fill the 260-byte
  // field exactly.
  std::memcpy(status.m_szFullName, fullName, length + 1);
  return TRUE;
}

void CFile::SetStatus(LPCSTR fileName, const CFileStatus& status) {
  std::string host = HostOrThrow(fileName);
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) ThrowErrnoFor(errno, host, fileName);

  bool wantReadOnly = (status.m_attribute & readOnly) != 0;
  // Only the owner's write bit decides. Setting read-only clears all three write bits, but
  // clearing it restores just the owner's: 0664 becomes 0444, then 0644.
  bool isReadOnly = (info.st_mode & S_IWUSR) == 0;
  if (wantReadOnly != isReadOnly) {
    mode_t mode = wantReadOnly ? info.st_mode & ~mode_t{0222} : info.st_mode | S_IWUSR;
    if (::chmod(host.c_str(), mode & 07777) != 0) ThrowErrnoFor(errno, host, fileName);
  }

  // Slot 0 is the access time and slot 1 the write time. UTIME_OMIT leaves a slot's time alone, so
  // a zero or unconvertible time changes nothing.
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  bool any = false;
  if (status.m_atime.GetTime() != 0 && TimespecOfLocal(status.m_atime, times[0])) any = true;
  if (status.m_mtime.GetTime() != 0 && TimespecOfLocal(status.m_mtime, times[1])) any = true;
  if (any && ::utimensat(AT_FDCWD, host.c_str(), times, 0) != 0) ThrowErrnoFor(errno, host, fileName);
}

void CFile::Remove(LPCSTR fileName) {
  std::string host = HostOrThrow(fileName);
  if (::unlink(host.c_str()) != 0) ThrowErrnoFor(errno, host, fileName);
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
  std::string from = HostOrThrow(oldName);
  std::string to = HostOrThrow(newName);
  // RENAME_NOREPLACE makes the check for an existing target and the rename a single step, so a
  // file created in between is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    ThrowErrnoFor(errno, from, oldName);
}
