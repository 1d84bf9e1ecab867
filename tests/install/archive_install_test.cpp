// The local archive install on archives made by the fixture writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "check_support.h"
#include "file_size_limit.h"
#include "support/temp_home.h"
#include "worker_access.h"
#include "worker_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using archive_fixture::Archive;
using archive_fixture::Entry;
using Access = CCheckerCoreTestAccess;
using filelist_fixture::kFileTime2020;
using filelist_fixture::kFileTimeTicksPerSecond;

class ArchiveInstallTest : public ::testing::Test {
 protected:
  ArchiveInstallTest() {
    app_.gameFolder = check_test::GameFolderOf(game_.path());
    worker_.SetAppServices(&app_);
    worker_.SetGameFolder(app_.gameFolder->c_str());
    worker_.SetArchiveName("local.lca");
    Access::SetListNumber(worker_, 7);
  }

  int Install(const Archive& archive) { return InstallBytes(archive.Build()); }

  int InstallBytes(const std::string& bytes) {
    testsupport::WriteFile(game_ / "local.lca", bytes);
    worker_test::QueueServer page(worker_, nullptr);
    const int result = worker_.InstallFromArchive();
    log_ = page.Log();
    return result;
  }

  // Every entry of the game folder except the archive itself.
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(game_.path()))
      if (entry.path().filename() != "local.lca") names.push_back(fs::relative(entry.path(), game_.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir game_{"game"};
  worker_test::FakeApp app_;
  CCheckerCore worker_;
  std::vector<std::string> log_;
};

TEST_F(ArchiveInstallTest, CopiesEveryFileWithItsTimesIntoItsFolders) {
  std::string big(6 * 1024 * 1024 + 1000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  const uint64_t created = kFileTime2020 + 100 * kFileTimeTicksPerSecond;
  const uint64_t written = kFileTime2020 + 86400ull * 190 * kFileTimeTicksPerSecond + 1234567;
  Archive archive;
  archive.version1 = 0x100000009ull;
  archive.version2 = 10;
  archive.entries = {
      Entry{.name = "readme.txt", .data = "hello", .creation = created, .lastWrite = written},
      Entry{.name = "data\\maps\\empty.bin", .data = ""},
      Entry{.name = "\x95\x5C\\big.bin", .data = big},
  };

  ASSERT_EQ(Install(archive), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"13:3", "14:0:readme.txt", "14:1:data\\maps\\empty.bin",
                                            "14:2:表\\big.bin", "13:0"}));
  EXPECT_EQ(testsupport::ReadFile(game_ / "readme.txt"), "hello");
  EXPECT_EQ(testsupport::ReadFile(game_ / "data/maps/empty.bin"), "");
  EXPECT_TRUE(testsupport::ReadFile(game_ / "表/big.bin") == big) << "a file above 6 MiB is copied whole";
  // Times go through whole local seconds.
  EXPECT_EQ(check_test::HostFileTime(game_ / "readme.txt"), written - written % kFileTimeTicksPerSecond);
  EXPECT_EQ(check_test::HostFileTime(game_ / "data/maps/empty.bin"), kFileTime2020);

  DWORD first = 0, second = 0;
  worker_.GetVersionNumbers(first, second);
  EXPECT_EQ(first, 9u);
  EXPECT_EQ(second, 10u);
  EXPECT_EQ(Access::ArchiveField(worker_), 0x55AAu);
}

TEST_F(ArchiveInstallTest, ARefusedArchiveWritesNothing) {
  struct Case {
    const char* what;
    std::string bytes;
    int result;
  };
  Archive good;
  good.entries = {Entry{.name = "a.txt", .data = "a"}};
  Archive otherList = good;
  otherList.listNumber = 8;
  Archive badMagic = good;
  badMagic.magic = 0x434C;
  Archive traversal = good;
  traversal.entries = {Entry{.name = "..\\outside.txt", .data = "x"}};
  Archive absolute = good;
  absolute.entries = {Entry{.name = "\\tmp\\outside.txt", .data = "x"}};
  Archive drive = good;
  drive.entries = {Entry{.name = "C:outside.txt", .data = "x"}};
  Archive notCp932 = good;
  notCp932.entries = {Entry{.name = "bad\x81", .data = "x"}};
  const std::string full = good.Build();
  const Case cases[] = {
      {"list number one off", otherList.Build(), -497},
      {"other magic", badMagic.Build(), -498},
      {"a single byte", "C"s, -498},
      {"empty", ""s, -498},
      {"traversal", traversal.Build(), -494},
      {"absolute", absolute.Build(), -494},
      {"drive", drive.Build(), -494},
      {"not code page 932", notCp932.Build(), -494},
      {"header cut", full.substr(0, 6), -494},
      {"entry cut", full.substr(0, full.size() - 8), -494},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallBytes(c.bytes), c.result) << c.what;
    EXPECT_TRUE(Written().empty()) << c.what;
    EXPECT_FALSE(fs::exists(game_.path().parent_path() / "outside.txt")) << c.what;
  }
}

TEST_F(ArchiveInstallTest, AnArchiveEndingInsideTheDataKeepsEarlierFilesAndDropsTheCutOne) {
  Archive archive;
  archive.entries = {Entry{.name = "first.txt", .data = "complete"}, Entry{.name = "second.txt", .data = "0123456789"}};
  const std::string bytes = archive.Build();
  EXPECT_EQ(InstallBytes(bytes.substr(0, bytes.size() - 4)), -494);
  EXPECT_EQ(Written(), (std::vector<std::string>{"first.txt"}));
  EXPECT_EQ(log_.back(), "14:1:second.txt");
}

TEST_F(ArchiveInstallTest, MissingPiecesGiveTheirCodes) {
  EXPECT_EQ(worker_.InstallFromArchive(), -499) << "no archive";
  app_.gameFolder.reset();
  EXPECT_EQ(worker_.InstallFromArchive(), -500) << "no game folder";
}

TEST_F(ArchiveInstallTest, AFileThatCannotBeCreatedGivesMinus496) {
  fs::create_directories(game_ / "taken.bin");
  Archive archive;
  archive.entries = {Entry{.name = "taken.bin", .data = "x"}};
  EXPECT_EQ(Install(archive), -496);
}

TEST_F(ArchiveInstallTest, AWriteFailureGivesMinus495WithTheCauseAndNoHalfFile) {
  Archive archive;
  archive.entries = {Entry{.name = "large.bin", .data = std::string(256 * 1024, 'L')}};
  testsupport::WriteFile(game_ / "local.lca", archive.Build());
  int result = 0;
  {
    // Files beyond 64 KiB cannot be made while the limit holds.
    installtest::FileSizeLimit limit(64 * 1024);
    worker_test::QueueServer page(worker_, nullptr);
    result = worker_.InstallFromArchive();
  }
  EXPECT_EQ(result, -495);
  EXPECT_EQ(Access::ReplyDetail(worker_), CFileException::diskFull);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
