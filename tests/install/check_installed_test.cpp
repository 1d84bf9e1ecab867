// The installed-file check by size and last-write time, and the disk-space check.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <algorithm>

#include <string>
#include <vector>

#include "check_support.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "filelist_writer.h"
#include "support/temp_home.h"
#include "worker_access.h"
#include "worker_support.h"

namespace {

using namespace filelist_fixture;
using Access = CCheckerCoreTestAccess;
using check_test::SetHostFileTime;

constexpr uint64_t kSecond = kFileTimeTicksPerSecond;
// 2023-01-15 12:00:00 and 2023-07-15 12:00:00 UTC: either side of daylight saving time.
constexpr uint64_t kJanuary = kFileTime2020 + 1111ull * 86400 * kSecond + 12ull * 3600 * kSecond;
constexpr uint64_t kJuly = kJanuary + 181ull * 86400 * kSecond;

// One file as it lies on disk and as the list names it, with the expected verdict. The disk size
// and time are unused when onDisk is false.
struct FileCase {
  const char* what;
  bool onDisk;
  uint64_t diskSize;
  uint64_t diskTime;
  uint64_t listedSize;
  uint64_t listedTime;
  bool needsUpdate;
};

// The time t must be a whole second. Then t + kSecond - 1 is still in the same second, while t - 1
// is already in the one before, although it is only one tick away.
std::vector<FileCase> CasesAround(uint64_t t) {
  return {
      {"equal size and time", true, 10, t, 10, t, false},
      {"listed later in the same second", true, 10, t, 10, t + kSecond - 1, false},
      {"on disk later in the same second", true, 10, t + kSecond / 2, 10, t, false},
      {"listed in the second before", true, 10, t, 10, t - 1, true},
      {"listed a second later", true, 10, t, 10, t + kSecond, true},
      {"listed three days later", true, 10, t, 10, t + 3 * 86400 * kSecond, true},
      {"listed three days earlier", true, 10, t, 10, t - 3 * 86400 * kSecond, true},
      {"one byte longer on disk", true, 11, t, 10, t, true},
      {"one byte shorter on disk", true, 9, t, 10, t, true},
      {"missing", false, 0, 0, 10, t, true},
      {"listed time without a calendar time", true, 10, t, 10, 0, true},
      {"listed time beyond 2^63", true, 10, t, 10, ~0ull, true},
  };
}

// The parameter is a time zone name, so each test body runs once per zone and must hold whatever
// the local offset is.
class CheckInstalledFilesTest : public ::testing::TestWithParam<const char*> {
 protected:
  CheckInstalledFilesTest() : zone_(GetParam()) { worker_.SetAppServices(&app_); }

  // Declared first so that TZ is set before the folder, the app and the worker exist, and is put
  // back only after they are gone.
  check_test::ScopedTimeZone zone_;
  testsupport::TempDir game_{"game"};
  worker_test::FakeApp app_;
  CCheckerCore worker_;
};

TEST_P(CheckInstalledFilesTest, SizeAndWholeLocalSecondsDecide) {
  std::vector<FileCase> cases = CasesAround(kJanuary);
  // The same twelve cases run again half a year on, so a zone with daylight saving time is checked
  // under both of its offsets.
  for (FileCase c : CasesAround(kJuly)) cases.push_back(c);

  FileList list;
  uint64_t total = 0, upToDate = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const FileCase& c = cases[i];
    // The index keeps the names apart. The list spells the path with a backslash, while the host
    // file below is made with a slash.
    const std::string name = "sub\\f" + std::to_string(i) + ".bin";
    list.files.push_back(SimpleFile(name, c.listedSize, c.listedTime));
    // Both sums use the listed size, not the size on disk, so the file that is one byte longer on
    // disk still counts 10.
    total += c.listedSize;
    if (!c.needsUpdate) upToDate += c.listedSize;
    // A missing file stays in the list and in the total, but nothing is written for it.
    if (!c.onDisk) continue;
    const auto host = game_ / ("sub/f" + std::to_string(i) + ".bin");
    testsupport::WriteFile(host, std::string(c.diskSize, 'd'));
    SetHostFileTime(host, c.diskTime);
  }
  ASSERT_EQ(Access::ParseFileList(worker_, list.Build()), 0);
  worker_.SetGameFolder(check_test::GameFolderOf(game_.path()).c_str());

  int result = 0;
  std::vector<std::string> log;
  {
    worker_test::QueueServer page(worker_, nullptr);
    result = Access::CheckInstalledFiles(worker_);
    log = page.Log();
  }
  // Two log entries are expected for all 24 files together, not one or two per file.
  EXPECT_EQ(log, (std::vector<std::string>{"2:0", "2:1"}));

  int expectedUpdates = 0;
  // The two lists are walked side by side: the position in the full list moves with each case, the
  // one in the update list only when an update is expected. A record that is missing or out of
  // order then shows as a pointer mismatch.
  POSITION update = Access::UpdateFiles(worker_).GetHeadPosition();
  POSITION all = Access::AllFiles(worker_).GetHeadPosition();
  for (const FileCase& c : cases) {
    const CCheckFile* file = Access::AllFiles(worker_).GetNext(all);
    EXPECT_EQ((file->m_dwFlags & CHECKFILE_NEEDS_UPDATE) != 0, c.needsUpdate) << c.what << " in " << GetParam();
    if (!c.needsUpdate) continue;
    ++expectedUpdates;
    // GetNext needs a valid position, so an update list that is too short must end the test here.
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(Access::UpdateFiles(worker_).GetNext(update), file) << "the update list keeps the listed order";
  }
  EXPECT_EQ(result, expectedUpdates);
  EXPECT_EQ(worker_.GetUpdateCount(), expectedUpdates);
  // Each of the 24 files is listed with 10 bytes and three of every twelve are current, so 240 -
  // 60 leaves 180 bytes for 18 updates.
  EXPECT_EQ(worker_.GetBytesNeeded(), total - upToDate);
}

TEST_P(CheckInstalledFilesTest, ALeftOutFileStaysInTheBytesNeeded) {
  FileList list;
  File late = SimpleFile("late.bin", 1000);
  // With this flag the absent file is left out of the update count, yet its bytes are not taken
  // off the need.
  late.flags = 0x20;
  list.files = {SimpleFile("early.bin", 10, kJanuary), late};
  const auto host = game_ / "early.bin";
  testsupport::WriteFile(host, std::string(10, 'e'));
  SetHostFileTime(host, kJanuary);
  ASSERT_EQ(Access::ParseFileList(worker_, list.Build()), 0);
  worker_.SetGameFolder(check_test::GameFolderOf(game_.path()).c_str());

  worker_test::QueueServer page(worker_, nullptr);
  EXPECT_EQ(Access::CheckInstalledFiles(worker_), 0);
  // The list holds 1010 bytes and early.bin matches with 10, which leaves 1000 although there is
  // nothing to update.
  EXPECT_EQ(worker_.GetBytesNeeded(), 1000u);
}

// Around the changes of daylight saving time the check decides exactly as the calendar route does:
// both times through CTime(FILETIME), a listed time without a calendar time matching nothing.
TEST_P(CheckInstalledFilesTest, AgreesWithTheCalendarRouteAroundDaylightSavingChanges) {
  // 2023-03-26 and 2023-10-29, 00:00 UTC.
  const uint64_t changes[] = {kFileTime2020 + 1180ull * 86400 * kSecond, kFileTime2020 + 1397ull * 86400 * kSecond};
  // Seconds between the listed and the disk time. They gather around one hour because a wrong use
  // of the daylight saving offset would make times 3600 seconds apart look equal, or equal times
  // look different.
  const int64_t offsets[] = {-7200, -3601, -3600, -1800, -1, 0, 1, 1800, 3599, 3600, 7200};
  FileList list;
  std::vector<bool> expected;
  int index = 0;
  for (const uint64_t day : changes) {
    for (int hour = 0; hour < 4; ++hour) {
      for (const int64_t offset : offsets) {
        // Half past each of the first four UTC hours, so the times fall on both sides of the
        // change in Berlin at 01:00 UTC. The extra 1234567 ticks give a fraction of a second that
        // must not matter.
        const uint64_t disk = day + (static_cast<uint64_t>(hour) * 3600 + 1800) * kSecond + 1234567;
        // A negative offset wraps in the unsigned cast and the sum wraps back: -1 gives the disk
        // time less 10000000 ticks.
        const uint64_t listed = disk + static_cast<uint64_t>(offset * static_cast<int64_t>(kSecond));
        const std::string name = "t" + std::to_string(index++);
        testsupport::WriteFile(game_ / name, "x");
        SetHostFileTime(game_ / name, disk);
        list.files.push_back(SimpleFile(name, 1, listed));
        FILETIME listedTime{static_cast<DWORD>(listed), static_cast<DWORD>(listed >> 32)};
        FILETIME diskTime{static_cast<DWORD>(disk), static_cast<DWORD>(disk >> 32)};
        const CTime calendar(listedTime);
        // The test for a positive time comes first, so that a listed time that did not convert
        // cannot count as equal to a disk time that did not convert either.
        expected.push_back(!(calendar.GetTime() > 0 && calendar == CTime(diskTime)));
      }
    }
  }
  ASSERT_EQ(Access::ParseFileList(worker_, list.Build()), 0);
  worker_.SetGameFolder(check_test::GameFolderOf(game_.path()).c_str());
  {
    worker_test::QueueServer page(worker_, nullptr);
    // Only a negative result ends the test here. The number of updates is not compared, because
    // the loop below checks each file by itself.
    ASSERT_GE(Access::CheckInstalledFiles(worker_), 0);
  }
  POSITION pos = Access::AllFiles(worker_).GetHeadPosition();
  for (size_t i = 0; i < expected.size(); ++i) {
    const CCheckFile* file = Access::AllFiles(worker_).GetNext(pos);
    EXPECT_EQ((file->m_dwFlags & CHECKFILE_NEEDS_UPDATE) != 0, expected[i]) << "t" << i << " in " << GetParam();
  }
}

// UTC never shifts its clock and Berlin does, so a verdict that leans on the local offset would
// differ between the two.
INSTANTIATE_TEST_SUITE_P(Zones, CheckInstalledFilesTest, ::testing::Values("UTC", "Europe/Berlin"));

// The worker's list asks for 600 + 400 bytes and no installed-file check runs before, so 1000
// bytes is the need in the tests that use this worker.
class CheckDiskSpaceTest : public ::testing::Test {
 protected:
  CheckDiskSpaceTest() {
    plat::test::SetDrive('G', drive_.path().string(), plat::DriveKind::Fixed);
    app_.gameFolder = "G:\\Games\\Kardena";
    worker_.SetAppServices(&app_);
    FileList list;
    list.files = {SimpleFile("a.bin", 600), SimpleFile("b.bin", 400)};
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // parse is only recorded here.
    EXPECT_EQ(Access::ParseFileList(worker_, list.Build()), 0);
  }
  // Drives and free bytes are set outside the fixture's own members, so they would carry over into
  // the next test without this.
  ~CheckDiskSpaceTest() override { plat::test::Reset(); }

  testsupport::TempDir drive_{"drive"};
  worker_test::FakeApp app_;
  CCheckerCore worker_;
};

TEST_F(CheckDiskSpaceTest, StrictlyMoreFreeBytesThanNeededAreEnough) {
  struct Case {
    ULONGLONG free;
    // Room for exactly 1000 bytes is still too little: the check passes from 1001 on.
    int result;
  } cases[] = {{0, -297}, {999, -297}, {1000, -297}, {1001, 0}, {1ull << 40, 0}};
  for (const Case& c : cases) {
    plat::test::SetFreeBytes('G', c.free);
    EXPECT_EQ(Access::CheckDiskSpace(worker_), c.result) << c.free;
  }
}

TEST_F(CheckDiskSpaceTest, AFailedQueryGivesMinus93) {
  // No value stands for a query that fails. A drive with 0 free bytes is a different case and
  // gives -297.
  plat::test::SetFreeBytes('G', std::nullopt);
  EXPECT_EQ(Access::CheckDiskSpace(worker_), -93);
}

// Before a first install the game folder does not exist: its nearest existing parent is asked.
TEST_F(CheckDiskSpaceTest, AGameFolderNotMadeYetIsAskedThroughItsNearestParent) {
  // One folder comes with a trailing backslash and one has several levels missing, so the search
  // must drop more than the last name.
  for (const char* folder : {"G:\\Games\\Kardena", "G:\\Games\\Kardena\\", "G:\\new\\deeper\\still"}) {
    app_.gameFolder = folder;
    EXPECT_EQ(Access::CheckDiskSpace(worker_), 0) << folder;
  }
  // Here a plain file stands where a parent folder would be. The check must still find an answer
  // and not report a failed query.
  testsupport::WriteFile(drive_ / "file", "x");
  app_.gameFolder = "G:\\file\\inside";
  EXPECT_EQ(Access::CheckDiskSpace(worker_), 0);
}

// The game folder's own file system counts, not its drive's root: a folder on tmpfs (/dev/shm)
// below the root drive C: is asked about as itself.
TEST_F(CheckDiskSpaceTest, TheGameFoldersOwnFileSystemIsAsked) {
  struct statvfs root {}, shm {};
  // The calls run in order and the ids are compared only when both succeeded. Equal ids mean one
  // file system, which could not tell a right answer from a wrong one.
  if (::statvfs("/", &root) != 0 || ::statvfs("/dev/shm", &shm) != 0 || root.f_fsid == shm.f_fsid)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // Free blocks open to ordinary users times the fragment size, which is the unit statvfs counts
  // them in.
  const ULONGLONG rootFree = ULONGLONG(root.f_bavail) * root.f_frsize;
  const ULONGLONG shmFree = ULONGLONG(shm.f_bavail) * shm.f_frsize;
  const ULONGLONG low = std::min(rootFree, shmFree), high = std::max(rootFree, shmFree);
  // Both file systems are in use by others while the test runs. A gap of at least 64 MiB keeps the
  // middle between the two figures when they drift a little.
  if (high - low < (1ull << 26)) GTEST_SKIP() << "both file systems have about the same room";
  // Needed bytes between the two: only the right file system gives the right answer.
  FileList list;
  // With 100 MiB and 300 MiB free the file is listed with 200 MiB, so asking the wrong file system
  // turns the result round.
  list.files = {SimpleFile("big.bin", low + (high - low) / 2)};
  // A new worker is needed because the fixture's one already holds the 1000-byte list.
  CCheckerCore worker;
  worker.SetAppServices(&app_);
  ASSERT_EQ(Access::ParseFileList(worker, list.Build()), 0);
  app_.gameFolder = "C:\\dev\\shm\\starter-game-not-made";
  // The expected result depends on the host: whichever side has more room, the answer must follow
  // /dev/shm.
  EXPECT_EQ(Access::CheckDiskSpace(worker), shmFree > rootFree ? 0 : -297);
}

TEST_F(CheckDiskSpaceTest, NoGameFolderGivesMinus500) {
  // An absent folder has its own code, apart from the -93 of a failed query.
  app_.gameFolder.reset();
  EXPECT_EQ(Access::CheckDiskSpace(worker_), -500);
}

}  // namespace
