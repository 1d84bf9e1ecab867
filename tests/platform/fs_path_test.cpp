// Path translation, reverse translation, drive kinds and roots.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/fs/roots.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// Puts C: on one temporary folder and the working directory on its sibling, so a relative path and
// a path on the drive cannot be mistaken for each other.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(c_);
    std::filesystem::create_directories(work_);
    // The old working directory is saved before the change. The folders are created first because
    // current_path throws for a folder that does not exist.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(work_);
    plat::test::SetDrive('C', c_, plat::DriveKind::Fixed);
  }
  void TearDown() override {
    // Leaves the temporary folder before it is removed, so that later tests do not start in a
    // deleted directory.
    std::filesystem::current_path(previous_);
    plat::test::Reset();
  }

  // Must stay above c_ and work_: members are initialised in the order of declaration, and both
  // are built from dir_.
  testsupport::TempDir dir_{"paths"};
  std::string c_ = (dir_ / "c").string();
  std::string work_ = (dir_ / "work").string();
  std::filesystem::path previous_;
};

// Surplus .. components stop at the root: in C:\a\..\..\b the first removes a, the second finds
// nothing, and b lands in the drive's folder. A path without a drive starts at the Linux root and
// not at C:, while c:x starts at the drive's folder. The change from .lnk to .desktop ignores case
// and applies to the last component alone, so menu.lnk in the middle is kept.
TEST_F(Paths, TranslationTable) {
  // Z: has a kind but no folder behind it, so its paths fail just like those of the unknown D:.
  plat::test::SetDrive('Z', std::nullopt, plat::DriveKind::Remote);
  struct Case {
    const char* windows;
    std::string host;  // empty: fails
    DWORD error;
  } const cases[] = {
      {"C:\\a\\..\\..\\b", c_ + "/b", 0},
      {"C:\\x\\y", c_ + "/x/y", 0},
      {"C:/x//y/", c_ + "/x/y", 0},
      {"c:x", c_ + "/x", 0},
      {"C:", c_, 0},
      {"C:\\", c_, 0},
      {"C:\\..\\..\\etc", c_ + "/etc", 0},
      {"C:\\.\\a\\.\\b", c_ + "/a/b", 0},
      {"\\x\\y", "/x/y", 0},
      {"/x//y/", "/x/y", 0},
      {"\\..\\x", "/x", 0},
      {"a\\b", work_ + "/a/b", 0},
      {"a.LNK", work_ + "/a.desktop", 0},
      {"C:\\menu.lnk\\Kardena.lnk", c_ + "/menu.lnk/Kardena.desktop", 0},
      {"C:\\x.lnkk", c_ + "/x.lnkk", 0},
      {"D:\\x", "", ERROR_PATH_NOT_FOUND},
      {"Z:\\x", "", ERROR_PATH_NOT_FOUND},
      {"\\\\s\\h\\x", "", ERROR_BAD_NETPATH},
      {"//s/h/x", "", ERROR_BAD_NETPATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    // Cleared so that an error left by an earlier row cannot satisfy the check.
    SetLastError(0);
    std::optional<std::string> host = plat::HostPath(c.windows);
    if (c.host.empty()) {
      EXPECT_FALSE(host.has_value());
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(*host, c.host);
    }
  }
  EXPECT_FALSE(plat::HostPath(nullptr).has_value());
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Paths, RelativeDotDotStopsAtTheLinuxRoot) {
  std::string deep;
  // Forty steps are more than the working directory is deep; those beyond the root have no effect.
  for (int i = 0; i < 40; ++i) deep += "..\\";
  EXPECT_EQ(plat::HostPath((deep + "etc").c_str()), std::optional<std::string>("/etc"));
}

TEST_F(Paths, ReverseTranslationTakesTheLongestDrivePrefix) {
  // D: lies inside C:'s folder, so the host path of d/z fits both drives. The longer prefix wins
  // and gives D:\z, not C:\d\z.
  plat::test::SetDrive('D', c_ + "/d", plat::DriveKind::Removable);
  // Builds the expected text for a host path that no drive covers: the same path with its slashes
  // turned.
  auto driveless = [](const std::string& host) {
    std::string windows;
    for (char ch : host) windows += ch == '/' ? '\\' : ch;
    return windows;
  };
  struct Case {
    std::string host;
    std::string windows;
  } const cases[] = {
      {c_ + "/x/y", "C:\\x\\y"},
      {c_, "C:\\"},
      {c_ + "/", "C:\\"},
      {c_ + "/d/z", "D:\\z"},
      {c_ + "/d", "D:\\"},
      {c_ + "x/q", driveless(c_ + "x/q")},  // a longer name is no prefix
      {"/elsewhere/./q/", "\\elsewhere\\q"},
      {"/", "\\"},
      {"rel/x", driveless(work_ + "/rel/x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(plat::WindowsPath(c.host), c.windows);
  }
}

// The text must come back unchanged, including the root's trailing backslash, a space and UTF-8
// bytes.
TEST_F(Paths, WindowsPathsRoundTrip) {
  for (const char* windows : {"C:\\", "C:\\Games\\Kardena", "C:\\\xE8\xA1\xA8\\inst dir\\a.exe"}) {
    SCOPED_TRACE(windows);
    std::optional<std::string> host = plat::HostPath(windows);
    ASSERT_TRUE(host);
    EXPECT_EQ(plat::WindowsPath(*host), windows);
  }
}

TEST_F(Paths, DefaultDriveCIsTheLinuxRoot) {
  // Drops the fixture's mapping to reveal the default, under which C:\home is /home.
  plat::test::Reset();
  EXPECT_EQ(plat::HostPath("C:\\home\\me"), std::optional<std::string>("/home/me"));
  EXPECT_EQ(plat::WindowsPath("/home/me/Games"), "C:\\home\\me\\Games");
}

TEST_F(Paths, DriveKindsAsValidateFolderSeesThem) {
  plat::test::SetDrive('D', c_, plat::DriveKind::Removable);
  plat::test::SetDrive('E', c_, plat::DriveKind::CdRom);
  plat::test::SetDrive('R', c_, plat::DriveKind::RamDisk);
  // A remote drive without a folder still reports its kind, although paths on it cannot be
  // translated.
  plat::test::SetDrive('Z', std::nullopt, plat::DriveKind::Remote);
  struct Case {
    const char* root;
    UINT kind;
  } const cases[] = {
      {"C:\\", DRIVE_FIXED},       {"c:", DRIVE_FIXED},          {"D:\\", DRIVE_REMOVABLE}, {"E:\\", DRIVE_CDROM},
      {"R:/", DRIVE_RAMDISK},      {"Z:\\", DRIVE_REMOTE},       {"Q:\\", DRIVE_NO_ROOT_DIR},
      {"\\", DRIVE_FIXED},         {"\\\\srv\\share\\", DRIVE_NO_ROOT_DIR},
      {"rel\\", DRIVE_NO_ROOT_DIR}, {"", DRIVE_NO_ROOT_DIR},     {"C:\\x\\", DRIVE_NO_ROOT_DIR},
  };
  // A root may lack its separator or use a forward slash, but a folder below the root, a relative
  // path, a UNC share and the empty string all give DRIVE_NO_ROOT_DIR. A lone backslash counts as
  // a fixed drive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(GetDriveTypeA(c.root), c.kind);
  }
}

// The two calls differ in the end of the root: AfxGetRoot adds a backslash to C: and to
// \\srv\share, PathStripToRootA leaves both without. A relative path has no root, so both results
// are empty and the second call returns FALSE.
TEST(Roots, RootOfPaths) {
  struct Case {
    const char* path;
    const char* afxRoot;
    const char* stripped;
    BOOL stripResult;
    BOOL unc;
  } const cases[] = {
      {"C:\\x\\y", "C:\\", "C:\\", TRUE, FALSE},
      {"C:", "C:\\", "C:", TRUE, FALSE},
      {"C:/x", "C:\\", "C:\\", TRUE, FALSE},
      {"\\\\srv\\share\\x", "\\\\srv\\share\\", "\\\\srv\\share", TRUE, TRUE},
      {"\\\\srv", "\\\\srv\\", "\\\\srv", TRUE, TRUE},
      {"\\x", "\\", "\\", TRUE, FALSE},
      {"rel\\x", "", "", FALSE, FALSE},
      {"", "", "", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as junk to show that the string is emptied when the path has no root.
    CString root("junk");
    AfxGetRoot(c.path, root);
    EXPECT_STREQ(root, c.afxRoot);
    char buffer[64];
    // PathStripToRootA cuts the text in place, so it needs a writable copy of the literal.
    std::strcpy(buffer, c.path);
    EXPECT_EQ(PathStripToRootA(buffer), c.stripResult);
    EXPECT_STREQ(buffer, c.stripped);
    EXPECT_EQ(PathIsUNCA(c.path), c.unc);
  }
}

}  // namespace
