// The errno tables, provoked by real failing calls, and the per-thread last error.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/base/exceptions.h"
#include "platform/base/lasterror.h"
#include "support/temp_home.h"

namespace {

// Makes real open calls fail and checks how their errno values map to Windows error codes and file
// exception causes. OpenFails returns the errno together with the path, because the error mapping
// takes both while the cause mapping takes errno alone. A second table covers codes that are
// awkward to provoke, and the last test checks that each thread has its own last error.
struct Failure {
  int err;
  std::string path;
};

// Gives err 0 if the open succeeds, after closing the descriptor; the caller treats 0 as a failed
// setup.
Failure OpenFails(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {0, path};
  }
  // Braced initializers run left to right, so errno is read before copying the path can change it.
  return {errno, path};
}

TEST(ErrorFromErrno, MapsRealFailures) {
  testsupport::TempDir dir("errno");
  std::string root = dir.path().string();
  testsupport::WriteFile(dir / "file", "x");
  ::mkdir((root + "/folder").c_str(), 0700);

  // The opens run while this table is being built, so the file and the folder must already exist.
  struct Case {
    const char* what;
    Failure failure;
    DWORD error;
    UINT cause;
  } cases[] = {
      {"missing file in a folder", OpenFails(root + "/nothing", O_RDONLY), ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
      {"missing folder", OpenFails(root + "/no/such", O_RDONLY), ERROR_PATH_NOT_FOUND, CFileException::fileNotFound},
      {"a file used as a folder", OpenFails(root + "/file/x", O_RDONLY), ERROR_PATH_NOT_FOUND, CFileException::badPath},
      {"a folder opened for writing", OpenFails(root + "/folder", O_WRONLY), ERROR_ACCESS_DENIED, CFileException::accessDenied},
      {"creating what exists", OpenFails(root + "/file", O_WRONLY | O_CREAT | O_EXCL), ERROR_ALREADY_EXISTS, CFileException::genericException},
      {"a name too long", OpenFails(root + "/" + std::string(300, 'n'), O_RDONLY), ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.failure.err, 0) << c.what;
    // A missing file and a missing folder both give ENOENT; the path tells them apart, as error 2
    // or 3. The cause has no path to go by and is fileNotFound for both.
    EXPECT_EQ(plat::ErrorFromErrno(c.failure.err, c.failure.path.c_str()), c.error) << c.what;
    EXPECT_EQ(plat::FileCauseFromErrno(c.failure.err), c.cause) << c.what;
  }
}

TEST(ErrorFromErrno, MapsTheRestOfTheTable) {
  struct Case {
    int err;
    DWORD error;
    UINT cause;
  } cases[] = {
      {ELOOP, 3, 3},   {EPERM, 5, 5},   {EROFS, 5, 5},   {ENOSPC, 112, 13}, {EDQUOT, 112, 13}, {EFBIG, 112, 13},
      {EBUSY, 32, 11}, {ETXTBSY, 32, 11}, {EMFILE, 4, 4}, {ENFILE, 4, 4},   {ENOEXEC, 193, 1}, {EIO, 31, 10},
      {EBADF, 31, 6},  {EINVAL, 31, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ErrorFromErrno(c.err, nullptr), c.error) << c.err;
    EXPECT_EQ(plat::FileCauseFromErrno(c.err), c.cause) << c.err;
  }
  // Without a path there is no folder to look at, so ENOENT counts as a missing file.
  EXPECT_EQ(plat::ErrorFromErrno(ENOENT, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at 1 so that the 0 expected below must have come from the new thread.
  DWORD seenThere = 1;
  std::thread([&] {
    seenThere = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(seenThere, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Returns the mapped code and also stores it as this thread's last error.
  EXPECT_EQ(plat::SetLastErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

}  // namespace
