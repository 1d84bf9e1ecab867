// CFile's exceptions and causes, and CMemFile on attached and owned memory.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/fs/cfile.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// Puts C: on a temporary folder holding a ten-byte file.txt and an empty folder. The tests act
// through Windows paths and check the outcome through dir_ on the host side.
class FileClass : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::SetDrive('C', dir_.path().string(), plat::DriveKind::Fixed);
    testsupport::WriteFile(dir_ / "file.txt", "0123456789");
    std::filesystem::create_directory(dir_ / "folder");
  }
  // The drive table outlives the fixture object, so the mapping must go before dir_ is destroyed
  // and before another test starts.
  void TearDown() override { plat::test::Reset(); }

  testsupport::TempDir dir_{"cfile"};
};

// Holds copies of the exception's fields, because the exception itself is deleted before a test
// looks at them. A cause of -1 means that nothing was thrown.
struct Caught {
  int cause = -1;
  LONG osError = 0;
  std::string name;
};

// Runs the action and turns a thrown CFileException into plain values. The exception arrives as a
// pointer that the catcher owns, so the fields are copied first and Delete comes last. An
// exception of another type passes through.
template <class F>
Caught CatchFileException(F&& action) {
  Caught caught;
  try {
    action();
  } catch (CFileException* e) {
    caught = {e->m_cause, e->m_lOsError, e->m_strFileName.Str()};
    e->Delete();
  }
  return caught;
}

// The cause does not follow from the Win32 error alone. Error 3 comes with fileNotFound when a
// parent folder is missing, but with badPath when the parent is a file or the drive is not mapped.
TEST_F(FileClass, OpenFailuresFillTheCauseFromStructuralFailures) {
  struct Case {
    const char* path;
    UINT flags;
    int cause;
    LONG osError;
  } const cases[] = {
      {"C:\\missing.txt", CFile::modeRead, CFileException::fileNotFound, 2},
      {"C:\\nofolder\\x.txt", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound, 3},
      {"C:\\file.txt\\x.txt", CFile::modeRead, CFileException::badPath, 3},
      {"C:\\folder", CFile::modeRead, CFileException::accessDenied, 5},
      {"C:\\folder", CFile::modeWrite, CFileException::accessDenied, 5},
      {"D:\\x.txt", CFile::modeRead, CFileException::badPath, 3},
      {"\\\\srv\\share\\x.txt", CFile::modeRead, CFileException::badPath, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh file and exception for each row keep the fields of one failure from satisfying the
    // checks of the next.
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(c.path, c.flags, &error));
    EXPECT_EQ(error.m_cause, c.cause);
    EXPECT_EQ(error.m_lOsError, c.osError);
    EXPECT_STREQ(error.m_strFileName, c.path);
  }
  // The name comes to 303 characters, beyond MAX_PATH, so it is refused for its length and not
  // looked up as a missing file.
  std::string longName = "C:\\" + std::string(300, 'n');
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(longName.c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::badPath);
  EXPECT_EQ(error.m_lOsError, static_cast<LONG>(ERROR_FILENAME_EXCED_RANGE));

  // Open reports through its return value and the exception passed in; the constructor has
  // neither, so the same failure is thrown.
  Caught thrown = CatchFileException([] { CFile opened("C:\\missing.txt", CFile::modeRead); });
  EXPECT_EQ(thrown.cause, CFileException::fileNotFound);
  EXPECT_EQ(thrown.name, "C:\\missing.txt");
}

TEST_F(FileClass, CallFailuresThrowWithTheirCauses) {
  // modeNoTruncate keeps the ten bytes although modeCreate is set. The last check of this test
  // depends on that.
  CFile writeOnly("C:\\file.txt", CFile::modeWrite | CFile::modeNoTruncate | CFile::modeCreate);
  char buffer[4];
  EXPECT_EQ(CatchFileException([&] { writeOnly.Read(buffer, sizeof buffer); }).cause, CFileException::invalidFile);
  // A seek before the start gives genericException here, whereas CMemFile reports badSeek for the
  // same request.
  EXPECT_EQ(CatchFileException([&] { writeOnly.Seek(-1, CFile::begin); }).cause, CFileException::genericException);
  writeOnly.Close();
  EXPECT_EQ(CatchFileException([&] { writeOnly.Write("x", 1); }).cause, CFileException::invalidFile);

  Caught removed = CatchFileException([] { CFile::Remove("C:\\folder"); });
  EXPECT_EQ(removed.cause, CFileException::accessDenied);
  // The target name is taken by file.txt. The rename is refused with ERROR_ALREADY_EXISTS, which
  // has no cause of its own and falls to genericException.
  Caught renamed = CatchFileException([] { CFile::Rename("C:\\folder", "C:\\file.txt"); });
  EXPECT_EQ(renamed.cause, CFileException::genericException);
  EXPECT_EQ(renamed.osError, static_cast<LONG>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(CatchFileException([] { CFile::SetStatus("C:\\missing", CFileStatus{}); }).cause,
            CFileException::fileNotFound);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "file.txt"), "0123456789");
}

// A write past the file-size limit fails with EFBIG: "disk full". Run in a child so that the
// limit binds nothing else.
TEST_F(FileClass, WritePastTheFileSizeLimitIsDiskFull) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The block below is 8192 bytes, twice the limit, so the write cannot complete. SIGXFSZ has to
    // be ignored first, since by default it would end the child before the write could return an
    // error.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<char> block(8192, 'b');
    CFile file("C:\\big.bin", CFile::modeCreate | CFile::modeWrite);
    // A gtest failure recorded in the child would be lost to the parent, so the verdict travels as
    // the exit code: 0 when both the cause and the error match.
    Caught caught = CatchFileException([&] { file.Write(block.data(), static_cast<UINT>(block.size())); });
    ::_exit(caught.cause == CFileException::diskFull && caught.osError == static_cast<LONG>(ERROR_DISK_FULL) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code has a meaning only after a normal exit, so WIFEXITED is tested first; a child
  // killed by a signal fails here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FileClass, ReadWriteSeekAndLength) {
  CFile file("C:\\file.txt", CFile::modeReadWrite);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(file.GetPosition(), 4u);
  // Two back from the end of ten bytes is position 8, which leaves 2 bytes for the next read and 0
  // for the one after.
  EXPECT_EQ(file.Seek(-2, CFile::end), 8u);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);  // short at the end, no exception
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  file.SeekToBegin();
  // Overwriting the start gives ab23456789, and cutting that to five bytes leaves ab234.
  file.Write("ab", 2);
  file.SetLength(5);
  EXPECT_EQ(file.GetLength(), 5u);
  EXPECT_EQ(file.SeekToEnd(), 5u);
  file.Close();
  EXPECT_EQ(testsupport::ReadFile(dir_ / "file.txt"), "ab234");

  // modeCreate on an existing file keeps its 5 bytes with modeNoTruncate and empties it without,
  // as the second open shows.
  CFile kept("C:\\file.txt", CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate);
  EXPECT_EQ(kept.GetLength(), 5u);
  kept.Close();
  CFile truncated("C:\\file.txt", CFile::modeWrite | CFile::modeCreate);
  EXPECT_EQ(truncated.GetLength(), 0u);
}

// Attached bytes count as the file's contents from the start, even when a grow step is given: the
// length is 3000 before anything is written.
TEST(MemFile, AttachWithGrowStepReadsEveryByte) {
  std::vector<BYTE> data(3000);
  // Multiplying by 7 runs through all 256 byte values before repeating, so a chunk read from the
  // wrong offset would show in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7);
  CMemFile file;
  file.Attach(data.data(), static_cast<UINT>(data.size()), 1024);
  EXPECT_EQ(file.GetLength(), 3000u);
  std::vector<BYTE> read;
  // 700 does not divide 3000: four full reads take 2800 bytes, a fifth returns 200, and the 0
  // after it ends the loop.
  BYTE chunk[700];
  while (UINT got = file.Read(chunk, sizeof chunk)) read.insert(read.end(), chunk, chunk + got);
  EXPECT_EQ(read, data);
  EXPECT_EQ(file.Detach(), data.data());
}

// Three bytes at position 6 would need 9 of the 8 available. The write must fail as a whole: the
// two bytes that would fit are not copied, and an attached buffer is not grown despite the grow
// step.
TEST(MemFile, WritePastTheEndOfAnAttachedBufferThrowsAndCopiesNothing) {
  BYTE data[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  CMemFile file(data, sizeof data, 1024);
  file.Seek(6, CFile::begin);
  bool threw = false;
  try {
    file.Write("XYZ", 3);
  } catch (CMemoryException* e) {
    threw = true;
    e->Delete();
  }
  EXPECT_TRUE(threw);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), sizeof data), "abcdefgh");
  // No seek is needed, because the failed write left the position at 6; two bytes now end exactly
  // at the buffer's end.
  file.Write("XY", 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), sizeof data), "abcdefXY");
  file.Detach();
}

TEST(MemFile, OwnBufferGrowsAndIsHandedOverByDetach) {
  // The grow step is 16, so the 100 bytes written next need several steps in a single call.
  CMemFile file(16);
  std::string text(100, 'q');
  file.Write(text.data(), static_cast<UINT>(text.size()));
  // Seeking past the end is allowed. The write at 120 makes the length 121, and the gap from 100
  // to 119 must read as zeros.
  file.Seek(120, CFile::begin);
  file.Write("!", 1);
  EXPECT_EQ(file.GetLength(), 121u);
  file.SeekToBegin();
  char back[121];
  EXPECT_EQ(file.Read(back, sizeof back), 121u);
  EXPECT_EQ(std::string(back, 100), text);
  EXPECT_EQ(std::string(back + 100, 20), std::string(20, '\0'));
  // Detach passes the block to the caller, who releases it with std::free, and leaves the file
  // empty.
  BYTE* buffer = file.Detach();
  EXPECT_EQ(buffer[120], '!');
  std::free(buffer);
  EXPECT_EQ(file.GetLength(), 0u);

  bool threw = false;
  try {
    file.Seek(-1, CFile::begin);
  } catch (CFileException* e) {
    threw = e->m_cause == CFileException::badSeek;
    e->Delete();
  }
  EXPECT_TRUE(threw);
}

}  // namespace
