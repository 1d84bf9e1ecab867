// The worker's small file operations, the shell-link writer, and its three questions about the
// operating system.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "install/checker_core.h"
#include "platform/test/com_objects.h"
#include "platform/test/drives.h"
#include "platform/test/os_profile.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The tests hand CCheckerCore Windows paths on two made-up drives and look at the outcome on the
// host. SetUp maps G: and H: to folders below one temporary directory, and G() turns the part
// after "G:\" into the host path of the same file. The worker functions are static, so the fixture
// holds no worker; what carries over from one call to the next is the files, the COM state and the
// system profile. TearDown resets the platform state after each test.
class WorkerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "g");
    fs::create_directories(root_ / "h");
    plat::test::SetDrive('G', (root_ / "g").string(), plat::DriveKind::Fixed);
    plat::test::SetDrive('H', (root_ / "h").string(), plat::DriveKind::Fixed);
  }
  void TearDown() override { plat::test::Reset(); }

  fs::path G(const std::string& rest) const { return root_ / "g" / rest; }
  // The replace option drops the other permission bits, so nobody has write permission on the file
  // afterwards.
  static void MakeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  }

  testsupport::TempDir root_{"files"};
};

// A missing file, a folder and a null name each give FALSE, and the folder stays where it is.
TEST_F(WorkerFilesTest, DeleteFileClearsReadOnlyFirst) {
  testsupport::WriteFile(G("plain.txt"), "x");
  testsupport::WriteFile(G("locked.txt"), "x");
  MakeReadOnly(G("locked.txt"));
  fs::create_directories(G("folder"));
  EXPECT_TRUE(CCheckerCore::DeleteFile("G:\\plain.txt"));
  EXPECT_TRUE(CCheckerCore::DeleteFile("G:\\locked.txt"));
  EXPECT_FALSE(fs::exists(G("locked.txt")));
  // The first call already removed this file, so this is the case of a name that no longer exists.
  EXPECT_FALSE(CCheckerCore::DeleteFile("G:\\plain.txt"));
  EXPECT_FALSE(CCheckerCore::DeleteFile("G:\\folder"));
  EXPECT_TRUE(fs::is_directory(G("folder")));
  EXPECT_FALSE(CCheckerCore::DeleteFile(nullptr));
}

// The part after the last backslash is taken as a file name and not created: "G:\a\b\c.txt" makes
// a\b, while "G:\x\y\" ends in an empty name and so makes both x and y. A path with no folder part
// succeeds without making anything.
TEST_F(WorkerFilesTest, CreateFolderPath) {
  testsupport::WriteFile(G("file"), "x");
  fs::create_symlink(G("nowhere"), G("dangling"));  // looks missing, yet cannot be made
  struct Case {
    std::string path;
    BOOL result;
    // The code is no substitute for the result: the 300-character component returns FALSE with
    // code 0. A plain file in the way gives 2, and a folder that cannot be made gives 1.
    int code;
    const char* made;  // a folder that exists afterwards, or null
  } const cases[] = {
      {"G:\\a\\b\\c.txt", TRUE, 0, "a/b"},
      {"G:\\x\\y\\", TRUE, 0, "x/y"},
      {"G:\\a\\b\\d\\e", TRUE, 0, "a/b/d"},
      {"G:\\file\\sub\\z.txt", FALSE, 2, nullptr},
      {"G:\\dangling\\z.txt", FALSE, 1, nullptr},
      {"G:\\top.txt", TRUE, 0, nullptr},
      {"name.txt", TRUE, 0, nullptr},
      {"G:\\" + std::string(300, 'n') + "\\z.txt", FALSE, 0, nullptr},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a call that left the code unwritten would fail the comparison, even
    // where 0 is expected.
    int code = -1;
    EXPECT_EQ(CCheckerCore::CreateFolderPath(c.path.c_str(), &code), c.result) << c.path;
    EXPECT_EQ(code, c.code) << c.path;
    if (c.made != nullptr) {
      EXPECT_TRUE(fs::is_directory(G(c.made))) << c.path;
    }
  }
  EXPECT_FALSE(fs::exists(G("a/b/d/e")));  // the last component counts as a file name
  EXPECT_TRUE(CCheckerCore::CreateFolderPath("G:\\q\\r.txt", nullptr));
}

// Both files are read-only, so neither the attribute on the source nor the one on the existing
// target may stop the rename.
TEST_F(WorkerFilesTest, RenameFileReplacesTheNewName) {
  testsupport::WriteFile(G("old.txt"), "old");
  MakeReadOnly(G("old.txt"));
  testsupport::WriteFile(G("new.txt"), "replaced");
  MakeReadOnly(G("new.txt"));
  EXPECT_TRUE(CCheckerCore::RenameFile("G:\\old.txt", "G:\\new.txt"));
  EXPECT_EQ(testsupport::ReadFile(G("new.txt")), "old");
  EXPECT_FALSE(fs::exists(G("old.txt")));
  // The rename above took old.txt away, so the source is missing here.
  EXPECT_FALSE(CCheckerCore::RenameFile("G:\\old.txt", "G:\\other.txt"));
}

// On one drive the source disappears; from G: to H: it stays, because the file is copied. The
// target on H: exists and is read-only, and must still be overwritten.
TEST_F(WorkerFilesTest, MoveOnOneDriveCopyAcrossDrives) {
  testsupport::WriteFile(G("a.bin"), "moved");
  testsupport::WriteFile(G("b.bin"), "copied");
  testsupport::WriteFile(root_ / "h" / "b.bin", "stale");
  MakeReadOnly(root_ / "h" / "b.bin");
  // Starting at 99 shows that success writes 0 and doesn't merely leave the variable alone.
  DWORD error = 99;
  EXPECT_TRUE(CCheckerCore::MoveOrCopyFile("G:\\a.bin", "G:\\sub.bin", &error));
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(fs::exists(G("a.bin")));
  EXPECT_EQ(testsupport::ReadFile(G("sub.bin")), "moved");

  EXPECT_TRUE(CCheckerCore::MoveOrCopyFile("G:\\b.bin", "H:\\b.bin", &error));
  EXPECT_EQ(testsupport::ReadFile(root_ / "h" / "b.bin"), "copied");
  EXPECT_TRUE(fs::exists(G("b.bin")));

  EXPECT_FALSE(CCheckerCore::MoveOrCopyFile("G:\\missing.bin", "G:\\x.bin", &error));
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CCheckerCore::MoveOrCopyFile("G:\\missing.bin", "G:\\x.bin", nullptr));
}

// Both shortcuts go through the same IShellLinkA, so whatever the first call sets and the second
// doesn't would leak into the second file. "-e" followed by null arguments tests just that. The
// folder is accepted with or without a trailing backslash.
TEST_F(WorkerFilesTest, ShortcutsThroughOneLinkObject) {
  fs::create_directories(G("menu"));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  EXPECT_TRUE(CCheckerCore::CreateShortcut(link, "G:\\menu", "One", "G:\\game\\one.exe", "-e"));
  // The same object's attributes are overwritten by the next link, the arguments emptied.
  EXPECT_TRUE(CCheckerCore::CreateShortcut(link, "G:\\menu\\", "Two", "G:\\game\\two.exe", nullptr));
  EXPECT_NE(testsupport::ReadFile(G("menu/One.desktop")).find("X-Starter-Arguments=-e\n"), std::string::npos);
  const std::string two = testsupport::ReadFile(G("menu/Two.desktop"));
  // The saved file doubles each backslash, so G:\game\two.exe is stored as G:\\game\\two.exe.
  EXPECT_NE(two.find("X-Starter-Target=G:\\\\game\\\\two.exe\nX-Starter-Arguments=\n"), std::string::npos) << two;

  // A link path that does not fit 260 characters is not saved.
  EXPECT_FALSE(CCheckerCore::CreateShortcut(link, "G:\\menu", std::string(300, 'L').c_str(), "G:\\x.exe", nullptr));
  EXPECT_TRUE(CCheckerCore::DeleteShortcut("G:\\menu", "One"));
  EXPECT_FALSE(fs::exists(G("menu/One.desktop")));
  EXPECT_FALSE(CCheckerCore::DeleteShortcut("G:\\menu", "One"));
  // The link must be released before CoUninitialize, as COM requires; the count of 0 then also
  // covers what CreateShortcut took for itself.
  link->Release();
  CoUninitialize();
  EXPECT_EQ(plat::test::LiveComObjects(), 0);
}

// IsWindows10 follows the WMI version text, while the two Vista questions follow the version
// numbers. Platform 1 with version 6.0 is therefore not Vista, yet still counts as Windows 10 when
// WMI isn't overridden. A bare "10" doesn't count as Windows 10.
TEST_F(WorkerFilesTest, TheSystemQuestions) {
  struct Case {
    json os;
    BOOL windows10;
    BOOL vistaOrLater;
    BOOL vista;
  } const cases[] = {
      {json::object(), TRUE, TRUE, FALSE},
      {json::parse(R"({"version": {"platform": 2, "major": 6, "minor": 0},
                       "wmi": {"Win32_OperatingSystem": [{"Caption": "V", "Version": "6.0.6002"}]}})"),
       FALSE, TRUE, TRUE},
      {json::parse(R"({"version": {"platform": 2, "major": 6, "minor": 3},
                       "wmi": {"Win32_OperatingSystem": [{"Caption": "8.1", "Version": "6.3.9600"}]}})"),
       FALSE, TRUE, FALSE},
      {json::parse(R"({"version": {"platform": 1, "major": 6, "minor": 0}})"), TRUE, FALSE, FALSE},
      {json::parse(R"({"version": "fail", "wmi": {"Win32_OperatingSystem": []}})"), FALSE, FALSE, FALSE},
      {json::parse(R"({"wmi": {"Win32_OperatingSystem": [{"Caption": "X", "Version": "10"}]}})"), FALSE, TRUE, FALSE},
      {json::parse(R"({"wmi": "fail"})"), FALSE, TRUE, FALSE},
  };
  for (const Case& c : cases) {
    // Each call replaces the whole profile. The row with only a "wmi" entry follows one whose
    // version query fails, yet expects IsVistaOrLater to be TRUE again.
    ASSERT_TRUE(plat::test::SetOsProfile(c.os)) << c.os.dump();
    EXPECT_EQ(CCheckerCore::IsWindows10(), c.windows10) << c.os.dump();
    EXPECT_EQ(CCheckerCore::IsVistaOrLater(), c.vistaOrLater) << c.os.dump();
    EXPECT_EQ(CCheckerCore::IsVista(), c.vista) << c.os.dump();
  }
  EXPECT_EQ(plat::test::LiveComObjects(), 0);
}

}  // namespace
