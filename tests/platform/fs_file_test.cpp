// Files and folders on disk: status, times, creation, look-ups, disk space, renames and copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/cfile.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/path.h"
#include "platform/test/drives.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// Files under C:, which stands for a temporary folder.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::SetDrive('C', dir_.path().string(), plat::DriveKind::Fixed); }
  // Returns C: to its default, so that no later test finds it pointing at this test's deleted
  // folder.
  void TearDown() override { plat::test::Reset(); }
  // Host and Win name the same entry from both sides. A test can act through one and check through
  // the other, without relying on the path translation for its check.
  std::string Host(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Win(const std::string& name) { return "C:\\" + name; }

  testsupport::TempDir dir_{"files"};
};

TEST_F(Files, GetStatusOfFileFolderMissingAndBelowAFile) {
  testsupport::WriteFile(Host("f.bin"), "12345");
  std::filesystem::create_directory(Host("sub"));
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(Win("f.bin").c_str(), status));
  EXPECT_EQ(status.m_size, 5u);
  EXPECT_EQ(status.m_attribute, CFile::archive);
  EXPECT_STREQ(status.m_szFullName, "C:\\f.bin");
  struct stat info {};
  ASSERT_EQ(::stat(Host("f.bin").c_str(), &info), 0);
  // CTime counts whole seconds. Sending the host's time through the same conversion drops the
  // fraction on both sides.
  EXPECT_EQ(status.m_mtime, CTime(plat::FileTimeFromTimespec(info.st_mtim)));

  ASSERT_TRUE(CFile::GetStatus("C:\\sub", status));
  EXPECT_EQ(status.m_attribute & CFile::directory, CFile::directory);

  EXPECT_FALSE(CFile::GetStatus("C:\\missing", status));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing last component is "file not found", but a component below a regular file is "path
  // not found", because the parent cannot be a folder.
  EXPECT_FALSE(CFile::GetStatus("C:\\f.bin\\below", status));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Mode 0444 has no write bit left, which shows up as the read-only attribute beside the archive
  // one.
  ASSERT_EQ(::chmod(Host("f.bin").c_str(), 0444), 0);
  ASSERT_TRUE(CFile::GetStatus(Win("f.bin").c_str(), status));
  EXPECT_EQ(status.m_attribute, CFile::archive | CFile::readOnly);
}

// SetFileTime takes creation, access and write times in that order. A null pointer and a zero time
// both mean that the time is left as it is.
TEST_F(Files, SetFileTimeKeepsNanosecondsAndLeavesZeroTimes) {
  HANDLE file = CreateFileA("C:\\t.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct stat before {};
  ASSERT_EQ(::stat(Host("t.bin").c_str(), &before), 0);
  // File times count 100 ns steps from 1601. 132223104000000000 is 1577836800 in Unix seconds; the
  // remaining 12345670 steps are 1.234567 s, hence second 1577836801 and 234567000 ns.
  const FILETIME write = plat::MakeFileTime(132223104012345670ull);
  const FILETIME zero = plat::MakeFileTime(0);
  ASSERT_TRUE(SetFileTime(file, nullptr, &zero, &write));
  struct stat after {};
  ASSERT_EQ(::stat(Host("t.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1577836801);
  EXPECT_EQ(after.st_mtim.tv_nsec, 234567000);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);

  // The roles are swapped: the access time moves to 1577836800 while the null write time must
  // preserve the nanoseconds set before.
  const FILETIME access = plat::MakeFileTime(132223104000000000ull);
  ASSERT_TRUE(SetFileTime(file, &write, &access, nullptr));
  ASSERT_EQ(::stat(Host("t.bin").c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, 1577836800);
  EXPECT_EQ(after.st_mtim.tv_nsec, 234567000);
  EXPECT_TRUE(CloseHandle(file));
}

// Under a zone with daylight saving, one of January and July always lies in the other half of
// the year from now: both must read back as the calendar route gives them, and survive a
// GetStatus-SetStatus round trip.
TEST_F(Files, TimesAgreeWithTheCalendarRouteInBothSeasons) {
  // The value is copied because setenv may replace the storage that getenv points to. hadTz is
  // kept apart because an empty string cannot tell an unset variable from an empty one.
  std::string previous = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
  bool hadTz = std::getenv("TZ") != nullptr;
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  const ULONGLONG seasons[] = {132235488000000000ull /* 2020-01-15 12:00 UTC */,
                               132393312000000000ull /* 2020-07-15 12:00 UTC */};
  // The zone is one hour ahead of UTC in January and two in July. A conversion that used today's
  // offset for both dates would be an hour off in one of them.
  for (ULONGLONG value : seasons) {
    SCOPED_TRACE(value);
    const FILETIME time = plat::MakeFileTime(value);
    HANDLE file = CreateFileA("C:\\season.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, &time, &time));
    CloseHandle(file);

    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus("C:\\season.bin", status));
    EXPECT_EQ(status.m_mtime, CTime(time));
    // Writes back the status just read. If reading and writing handled the zone differently, the
    // file's time would shift on this step.
    CFile::SetStatus("C:\\season.bin", status);
    struct stat info {};
    ASSERT_EQ(::stat(Host("season.bin").c_str(), &info), 0);
    // st_mtim does not depend on the zone, so this compares against the original instant and would
    // show an offset mistake as 3600 seconds.
    EXPECT_EQ(info.st_mtim.tv_sec, plat::TimespecFromFileTime(time).tv_sec);
    CFileStatus again;
    ASSERT_TRUE(CFile::GetStatus("C:\\season.bin", again));
    EXPECT_EQ(again.m_mtime, status.m_mtime);
  }
  // An empty TZ means UTC while an unset one means the system's zone, so the two cases are
  // restored differently. The tzset afterwards makes the C library read the variable again.
  if (hadTz) {
    ::setenv("TZ", previous.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(Files, SetStatusAppliesTheReadOnlyBit) {
  testsupport::WriteFile(Host("ro.txt"), "x");
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus("C:\\ro.txt", status));
  status.m_attribute |= CFile::readOnly;
  CFile::SetStatus("C:\\ro.txt", status);
  struct stat info {};
  ASSERT_EQ(::stat(Host("ro.txt").c_str(), &info), 0);
  // Setting the attribute has to clear the write bits of owner, group and others; clearing it must
  // give back at least the owner's.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  status.m_attribute &= static_cast<BYTE>(~CFile::readOnly);
  CFile::SetStatus("C:\\ro.txt", status);
  ASSERT_EQ(::stat(Host("ro.txt").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

// The rows share one folder and no error is reset between them. A successful open must therefore
// set the last error itself: the second row expects ERROR_SUCCESS right after a row that left
// ERROR_FILE_EXISTS. OPEN_ALWAYS succeeds too, but reports ERROR_ALREADY_EXISTS when the file was
// there.
TEST_F(Files, CreateFileDispositionsAndErrors) {
  testsupport::WriteFile(Host("old.txt"), "old");
  std::filesystem::create_directory(Host("dir"));
  struct Case {
    const char* path;
    DWORD access;
    DWORD creation;
    bool opens;
    DWORD error;  // last error afterwards
  } const cases[] = {
      {"C:\\old.txt", GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"C:\\new.txt", GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS},
      {"C:\\old.txt", GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS},
      {"C:\\none.txt", GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"C:\\old.txt\\x.txt", GENERIC_WRITE, CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"C:\\old.txt", GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"C:\\dir", GENERIC_READ, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
      {"C:\\dir", GENERIC_WRITE, OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
      {"C:\\none.txt", GENERIC_READ, 99, false, ERROR_INVALID_PARAMETER},
      {"\\\\srv\\share\\x", GENERIC_READ, OPEN_EXISTING, false, ERROR_BAD_NETPATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HANDLE file = CreateFileA(c.path, c.access, 0, nullptr, c.creation, 0, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    // Read before CloseHandle, so that the value is still the one CreateFileA left.
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  // CREATE_ALWAYS over an existing file succeeds and still sets ERROR_ALREADY_EXISTS, so callers
  // must judge by the handle and not by the last error.
  HANDLE file = CreateFileA("C:\\old.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, "new bytes", 9, &written, nullptr));
  EXPECT_EQ(written, 9u);
  CloseHandle(file);
  EXPECT_EQ(testsupport::ReadFile(Host("old.txt")), "new bytes");

  file = CreateFileA("C:\\old.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  char buffer[32];
  DWORD read = 0;
  // Asking for 32 bytes of a 9-byte file is a success with a smaller count, not an error.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "new bytes");
  CloseHandle(file);

  // The fault is set by call number. The calls above have already moved the counter, so the count
  // so far plus one picks the next call, which fails even though old.txt exists and is readable.
  plat::test::Fail("CreateFileA", plat::test::FaultCalls("CreateFileA") + 1);
  EXPECT_EQ(CreateFileA("C:\\old.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(Files, CreateDirectoryMakesOneLevel) {
  testsupport::WriteFile(Host("file"), "");
  EXPECT_TRUE(CreateDirectoryA("C:\\one", nullptr));
  EXPECT_FALSE(CreateDirectoryA("C:\\one", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The missing parent is not created along the way; that is the work of
  // MakeSureDirectoryPathExists.
  EXPECT_FALSE(CreateDirectoryA("C:\\missing\\two", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryA("C:\\file\\two", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, MakeSureDirectoryPathExistsMakesEveryFolderBeforeTheLastSeparator) {
  // What follows the last separator is taken as a file name: a and b are made, c.txt is not.
  EXPECT_TRUE(MakeSureDirectoryPathExists("C:\\a\\b\\c.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("a/b")));
  EXPECT_FALSE(std::filesystem::exists(Host("a/b/c.txt")));
  // With a separator at the end nothing is left over as a file name, so y becomes a folder as
  // well. Forward slashes count as separators.
  EXPECT_TRUE(MakeSureDirectoryPathExists("C:/x/y/"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("x/y")));
  // Folders that already exist are a success, and so is a path with nothing but the drive's root
  // before its last separator, as in the next call.
  EXPECT_TRUE(MakeSureDirectoryPathExists("C:\\a\\b\\again.txt"));
  EXPECT_TRUE(MakeSureDirectoryPathExists("C:\\top.txt"));
  testsupport::WriteFile(Host("a/block"), "");
  // block is a regular file, so no folder can be made beneath it and the whole call fails.
  EXPECT_FALSE(MakeSureDirectoryPathExists("C:\\a\\block\\c\\d.txt"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, FindFirstFileReportsTheNamedEntry) {
  // A star is an ordinary character in a Linux file name. The look-up has to find the entry of
  // exactly this name and report it unchanged.
  testsupport::WriteFile(Host("data*.bin"), "abc");
  WIN32_FIND_DATAA data{};
  HANDLE find = FindFirstFileA("C:\\data*.bin", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "data*.bin");
  EXPECT_EQ(data.nFileSizeLow, 3u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  struct stat info {};
  ASSERT_EQ(::stat(Host("data*.bin").c_str(), &info), 0);
  // A FILETIME is a struct of two halves; FileTimeValue joins them into one number that can be
  // compared at full precision.
  EXPECT_EQ(plat::FileTimeValue(data.ftLastWriteTime), plat::FileTimeValue(plat::FileTimeFromTimespec(info.st_mtim)));
  EXPECT_TRUE(FindClose(find));
  // The first close ends the handle's life, so closing it again must fail.
  EXPECT_FALSE(FindClose(find));

  // A trailing separator, a bare root or a drive alone names no entry, and gives the same error as
  // a name that does not exist.
  for (const char* bad : {"C:\\data*.bin\\", "C:\\", "C:", "\\", "C:\\nothing"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FindFirstFileA(bad, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
}

TEST_F(Files, FreeSpaceComesFromTheFileSystemOrTheDrivesReplacement) {
  ULARGE_INTEGER caller{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &caller, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  // The free total may include blocks that the file system reserves for the superuser, so the
  // caller's share can be smaller but not larger.
  EXPECT_LE(caller.QuadPart, free.QuadPart);

  // The replacement makes the result independent of the machine's disk. The two null pointers show
  // that unwanted figures may be left out.
  plat::test::SetFreeBytes('C', 306);
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &caller, nullptr, nullptr));
  EXPECT_EQ(caller.QuadPart, 306u);
  // A drive-less path is on the drive that holds its host folder.
  ASSERT_TRUE(GetDiskFreeSpaceExA(plat::WindowsPath(dir_.path().string()).c_str(), &caller, nullptr, nullptr));
  EXPECT_EQ(caller.QuadPart, 306u);

  // With no figure at all the drive counts as not ready, which is a different error from Q:, a
  // drive that does not exist.
  plat::test::SetFreeBytes('C', std::nullopt);
  EXPECT_FALSE(GetDiskFreeSpaceExA("C:\\", &caller, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &caller, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, MoveAndCopy) {
  testsupport::WriteFile(Host("a.txt"), "alpha");
  testsupport::WriteFile(Host("b.txt"), "beta");
  EXPECT_FALSE(MoveFileExA("C:\\a.txt", "C:\\b.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The refused move must have left a.txt in place for this one to succeed. Afterwards the source
  // is gone, so the third move fails with "file not found".
  EXPECT_TRUE(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(testsupport::ReadFile(Host("b.txt")), "alpha");
  EXPECT_FALSE(MoveFileExA("C:\\a.txt", "C:\\c.txt", 0));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The array holds the access time, then the modification time. The fraction of 234567000 ns
  // shows whether the copy carries the time over in full and not in whole seconds.
  const timespec times[2] = {{1577836800, 0}, {1577836801, 234567000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Host("b.txt").c_str(), times, 0), 0);
  EXPECT_TRUE(CopyFileA("C:\\b.txt", "C:\\copy.txt", TRUE));
  EXPECT_EQ(testsupport::ReadFile(Host("copy.txt")), "alpha");
  struct stat info {};
  ASSERT_EQ(::stat(Host("copy.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1577836801);
  EXPECT_EQ(info.st_mtim.tv_nsec, 234567000);
  // TRUE forbids overwriting. A refused copy reports ERROR_FILE_EXISTS, where a refused move
  // reports ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(CopyFileA("C:\\b.txt", "C:\\copy.txt", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  testsupport::WriteFile(Host("b.txt"), "changed");
  EXPECT_TRUE(CopyFileA("C:\\b.txt", "C:\\copy.txt", FALSE));
  EXPECT_EQ(testsupport::ReadFile(Host("copy.txt")), "changed");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 2);  // b.txt and copy.txt: no temporary file left
}

// Nothing named here exists on disk; dots, doubled separators and forward slashes are resolved
// from the text alone. The case of the drive letter is kept, a UNC path keeps its server and
// share, and a trailing separator leaves no file part.
TEST_F(Files, FullPathNamesAreLexical) {
  struct Case {
    const char* name;
    const char* full;
    int filePart;  // offset of the last component, -1 for none
  } const cases[] = {
      {"C:\\a\\..\\b\\.\\c", "C:\\b\\c", 5},
      {"c:/x//y", "c:\\x\\y", 5},
      {"C:\\a\\", "C:\\a\\", -1},
      {"\\\\srv\\share\\x\\..\\y", "\\\\srv\\share\\y", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[MAX_PATH];
    LPSTR filePart = nullptr;
    DWORD length = GetFullPathNameA(c.name, MAX_PATH, buffer, &filePart);
    EXPECT_EQ(length, std::strlen(c.full));
    EXPECT_STREQ(buffer, c.full);
    EXPECT_EQ(filePart == nullptr ? -1 : static_cast<int>(filePart - buffer), c.filePart);
    // On success the length excludes the terminator, but for a short buffer the call returns the
    // room needed with it: for C:\b\c that is 6 against 7.
    EXPECT_EQ(GetFullPathNameA(c.name, 2, buffer, nullptr), std::strlen(c.full) + 1);
  }
}

TEST_F(Files, VolumeInformationDescribesACaseSensitiveFileSystem) {
  // The name and the serial start with junk so that a call which left them alone would not pass
  // for one that reports an empty label and 0.
  char name[16] = "junk";
  DWORD serial = 7;
  DWORD component = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumeInformationA("C:\\", name, sizeof name, &serial, &component, &flags, nullptr, 0));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(serial, 0u);
  EXPECT_EQ(component, 255u);
  EXPECT_EQ(flags, FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES);
}

}  // namespace
