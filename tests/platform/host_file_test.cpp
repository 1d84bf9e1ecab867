// The host file of whole-program runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/fault.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/path.h"
#include "platform/fs/roots.h"
#include "platform/fs/special_folders.h"
#include "platform/test/host_file.h"
#include "platform/test/processes.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// Loads small JSON host descriptions through plat::host::Load and checks what the platform calls
// report afterwards. Each test writes its text to host.json in its own temporary directory, loads
// it by path and then asks for drives, folders, free space, faults and the rest. What Load applies
// is state of the whole process, not of the fixture, so TearDown resets it; without that, the
// drives of one test would still be mapped in the next.
class HostFile : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }
  std::string Write(const std::string& text) const {
    std::string path = (dir_ / "host.json").string();
    testsupport::WriteFile(path, text);
    return path;
  }
  testsupport::TempDir dir_{"host"};
};

TEST_F(HostFile, EveryMemberIsApplied) {
  const std::string c = (dir_ / "c").string();
  // The raw string is closed and reopened around c because the temporary directory is known only
  // at run time. Drive letters come in both cases here: "d" is asked for as D: below.
  std::string path = Write(R"({"drives": {"C": {"path": ")" + c + R"(", "kind": "fixed"}, "d": {"path": "/tmp/t/d", "kind": "removable"}, "Z": {"kind": "remote"}},
    "folders": {"documents": "/tmp/t/c/Users/u/Documents", "temp": ")" + c + R"(/Temp", "nethood": null,
                "module": "/tmp/t/c/inst dir/x.exe"},
    "free": {"C": 306, "D": "fail"}, "processes": "record", "faults": {"AfxBeginThread": 1}, "screen": [1280, 1024],
    "os": {"version": {"platform": 2, "major": 6, "minor": 1}, "wmi": "fail"}})");
  // Only the directory of the drive is made here, not its Temp folder.
  std::filesystem::create_directories(c);
  std::string error;
  ASSERT_TRUE(plat::host::Load(path.c_str(), &error)) << error;

  EXPECT_EQ(plat::HostPath("C:\\x"), std::optional<std::string>(c + "/x"));
  EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("Z:\\"), DRIVE_REMOTE);
  // Z: was given a kind but no path, so it has a drive type and still maps to nothing on the host.
  EXPECT_FALSE(plat::HostPath("Z:\\x"));
  EXPECT_EQ(plat::fs::FolderHostPath(plat::Folder::Documents), std::optional<std::string>("/tmp/t/c/Users/u/Documents"));
  // A folder set to null has no host path at all, which differs from a folder the file leaves out.
  EXPECT_EQ(plat::fs::FolderHostPath(plat::Folder::NetHood), std::nullopt);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  // The file names the folder by its host path, c + "/Temp". It comes back as a C: path because c
  // is the directory behind C:.
  EXPECT_STREQ(temp, "C:\\Temp\\");  // C: is elsewhere now, and the folder is made
  ULARGE_INTEGER free{};
  EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", &free, nullptr, nullptr));
  EXPECT_EQ(free.QuadPart, 306u);
  EXPECT_FALSE(GetDiskFreeSpaceExA("D:\\", &free, nullptr, nullptr));
  EXPECT_TRUE(plat::host::RecordProcesses());
  EXPECT_TRUE(plat::test::detail::RecordingProcesses());
  // The count 1 makes the first call the failing one. Hit uses it up, so the second call goes
  // through.
  EXPECT_TRUE(plat::fault::Hit("AfxBeginThread"));
  EXPECT_FALSE(plat::fault::Hit("AfxBeginThread"));
  EXPECT_EQ(plat::host::Screen(), std::make_optional(std::make_pair(1280, 1024)));
  ASSERT_NE(plat::host::OsProfile(), nullptr);
  EXPECT_EQ((*plat::host::OsProfile())["version"]["major"], 6);

  // Reset is called inside the test as well, to see it undo a full load: C: is the host root
  // again, so C:\x is /x.
  plat::test::Reset();
  EXPECT_FALSE(plat::host::Screen());
  EXPECT_EQ(plat::host::OsProfile(), nullptr);
  EXPECT_EQ(plat::HostPath("C:\\x"), std::optional<std::string>("/x"));
}

TEST_F(HostFile, EmptyObjectChangesNothing) {
  std::string error;
  ASSERT_TRUE(plat::host::Load(Write("{}").c_str(), &error)) << error;
  EXPECT_FALSE(plat::host::RecordProcesses());
  EXPECT_FALSE(plat::host::Screen());
}

TEST_F(HostFile, BadFilesAreRefusedWholeWithAReason) {
  // The "colour" row also holds a valid drive, C: at /ok. If members were applied as they are
  // read, C:\x would then be /ok/x instead of /x.
  struct Case {
    const char* text;
    const char* reason;  // a part of the error line
  } const cases[] = {
      {"not json", "not JSON"},
      {"[1]", "object"},
      {R"({"drives": {"C": {"path": "/ok"}}, "colour": 1})", "unknown member \"colour\""},
      {R"({"drives": {"CC": {"path": "/x"}}})", "not a letter"},
      {R"({"drives": {"C": {"path": "relative"}}})", "absolute"},
      {R"({"drives": {"C": {"kind": "floppy"}}})", "unknown kind"},
      {R"({"folders": {"music": "/x"}})", "unknown folder"},
      {R"({"folders": {"temp": 5}})", "absolute path or null"},
      {R"({"free": {"C": -1}})", "number of bytes"},
      {R"({"faults": {"AfxBeginThread": 0}})", "failing call"},
      {R"({"faults": {"NoSuchCall": 1}})", "unknown fault point"},
      {R"({"screen": [0, 1024]})", "screen"},
      {R"({"processes": "maybe"})", "processes"},
      {R"({"os": {"version": 3}})", "os"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(plat::host::Load(Write(c.text).c_str(), &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(plat::HostPath("C:\\x"), std::optional<std::string>("/x"));  // the good drive was not applied
  }
  std::string error;
  // This name was never written, so the reason must speak of reading the file and not of its JSON.
  EXPECT_FALSE(plat::host::Load((dir_ / "missing.json").c_str(), &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
