// Special folders, the temporary folder and the module's path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/fs/special_folders.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// There is no SetUp: the tests need HOME and the XDG variables in the environment, since getenv's
// result goes straight into strings and paths.
class SpecialFolders : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some tests write no user-dirs file; remove then just returns false, so the call suits them
    // all.
    std::filesystem::remove(UserDirs());
    plat::test::Reset();
  }
  static std::string Home() { return std::getenv("HOME"); }
  static std::filesystem::path UserDirs() { return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs"; }

  // Asks for a folder by way of an item list and gives nullopt when either the look-up or the
  // conversion to a path fails. On a failed look-up the list pointer must still be null, so there
  // is nothing to free.
  static std::optional<std::string> ByLocation(int csidl) {
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &items) != S_OK) {
      EXPECT_EQ(items, nullptr);
      return std::nullopt;
    }
    char path[MAX_PATH];
    bool ok = SHGetPathFromIDListA(items, path);
    // Freed before ok is examined, so that a failed conversion does not leak the list.
    CoTaskMemFree(items);
    if (!ok) return std::nullopt;
    return std::string(path);
  }
  // Gets the path through two calls and requires them to agree, so a test that uses this helper
  // covers both. The buffer starts as junk because a failure must leave it empty.
  static std::optional<std::string> ByPath(int csidl) {
    char path[MAX_PATH] = "junk";
    if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) {
      EXPECT_STREQ(path, "");
      return std::nullopt;
    }
    char other[MAX_PATH];
    EXPECT_EQ(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, other), S_OK);
    EXPECT_STREQ(other, path);
    return std::string(path);
  }
};

TEST_F(SpecialFolders, DefaultsFollowTheXdgConventions) {
  const std::string home = plat::WindowsPath(Home());
  // Without a user-dirs file the defaults are plain names below the home folder, and both routes
  // must give the same answer.
  EXPECT_EQ(ByLocation(CSIDL_PERSONAL), home + "\\Documents");
  EXPECT_EQ(ByPath(CSIDL_PERSONAL), home + "\\Documents");
  EXPECT_EQ(ByPath(CSIDL_DESKTOPDIRECTORY), home + "\\Desktop");
  EXPECT_EQ(ByPath(CSIDL_PROGRAMS), plat::WindowsPath(std::getenv("XDG_DATA_HOME")) + "\\applications");
  // The host folder is /opt, as C: stands for the Linux root unless a test maps it elsewhere.
  EXPECT_EQ(ByPath(CSIDL_PROGRAM_FILES), "C:\\opt");
  EXPECT_EQ(ByLocation(CSIDL_NETHOOD), std::nullopt);
  EXPECT_EQ(ByPath(CSIDL_NETHOOD), std::nullopt);
  LPITEMIDLIST items = nullptr;
  // An unknown folder number is an invalid argument. That differs from CSIDL_NETHOOD, which is
  // known but has no folder by default.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7F, &items), E_INVALIDARG);
}

TEST_F(SpecialFolders, UserDirsGiveDocumentsAndDesktop) {
  // The reader has to skip the comment line, replace $HOME, keep the space inside the quotes and
  // pass the UTF-8 bytes through.
  testsupport::WriteFile(UserDirs(),
                         "# written by xdg-user-dirs-update\n"
                         "XDG_DESKTOP_DIR=\"/srv/desk top\"\n"
                         "XDG_DOCUMENTS_DIR=\"$HOME/\xE6\x96\x87\xE6\x9B\xB8\"\n");
  EXPECT_EQ(ByPath(CSIDL_PERSONAL), plat::WindowsPath(Home() + "/\xE6\x96\x87\xE6\x9B\xB8"));
  EXPECT_EQ(ByPath(CSIDL_DESKTOPDIRECTORY), "C:\\srv\\desk top");
}

TEST_F(SpecialFolders, ReplacedUnavailableAndTooLongFolders) {
  plat::test::SetFolder(plat::Folder::Documents, "/tmp/t/c/Users/u/Documents");
  EXPECT_EQ(ByLocation(CSIDL_PERSONAL), "C:\\tmp\\t\\c\\Users\\u\\Documents");
  // Setting nullopt makes the folder unavailable; it does not bring back the default below the
  // home folder.
  plat::test::SetFolder(plat::Folder::Documents, std::nullopt);
  EXPECT_EQ(ByLocation(CSIDL_PERSONAL), std::nullopt);
  plat::test::SetFolder(plat::Folder::NetHood, "/srv/nethood");
  EXPECT_EQ(ByPath(CSIDL_NETHOOD), "C:\\srv\\nethood");

  // The name alone is MAX_PATH characters long, so with the drive and separator the path cannot
  // fit a MAX_PATH buffer. Both routes must refuse it and not return a shortened path.
  plat::test::SetFolder(plat::Folder::Desktop, "/" + std::string(MAX_PATH, 'd'));
  EXPECT_EQ(ByPath(CSIDL_DESKTOPDIRECTORY), std::nullopt);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(ByLocation(CSIDL_DESKTOPDIRECTORY), std::nullopt);
}

TEST_F(SpecialFolders, CreateMakesTheFolder) {
  testsupport::TempDir dir("special");
  // Neither made nor here exists, so the create flag has to build two levels, more than
  // CreateDirectoryA does in one call.
  std::string target = (dir / "made" / "here").string();
  plat::test::SetFolder(plat::Folder::Programs, target);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_PROGRAMS, TRUE));
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

TEST_F(SpecialFolders, TempPathEndsInBackslashAndAsksForRoom) {
  const std::string expected = plat::WindowsPath(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/starter-temp") + "\\";
  char buffer[MAX_PATH];
  // The returned length counts the closing backslash but not the terminator. If the buffer is too
  // small, the call below returns one more, the room needed, and leaves the buffer untouched.
  EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), expected.size());
  EXPECT_EQ(buffer, expected);
  char small[4] = "abc";
  EXPECT_EQ(GetTempPathA(sizeof small, small), expected.size() + 1);
  EXPECT_STREQ(small, "abc");
  // The shared root is nobody's own folder.
  plat::test::SetFolder(plat::Folder::Temp, "/");
  EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 0u);
}

TEST_F(SpecialFolders, FolderWhoseNameTranslatesElsewhereIsUnavailable) {
  testsupport::TempDir dir("special");
  std::filesystem::create_directories(dir / "my" / "docs");
  // This is one folder name containing a backslash. As a Windows path it would read as docs inside
  // my, which was created above, so a program would land in a different folder that really exists.
  // The folder is reported unavailable instead.
  plat::test::SetFolder(plat::Folder::Documents, (dir / "my\\docs").string());
  EXPECT_EQ(ByLocation(CSIDL_PERSONAL), std::nullopt);
  EXPECT_EQ(ByPath(CSIDL_PERSONAL), std::nullopt);
  // Translating a final .lnk back to the host turns it into .desktop, so this name would lead
  // elsewhere as well.
  plat::test::SetFolder(plat::Folder::Programs, (dir / "menu.lnk").string());
  EXPECT_EQ(ByPath(CSIDL_PROGRAMS), std::nullopt);
  plat::test::SetFolder(plat::Folder::Documents, (dir / "my" / "docs").string());
  EXPECT_EQ(ByLocation(CSIDL_PERSONAL), plat::WindowsPath((dir / "my" / "docs").string()));
}

TEST_F(SpecialFolders, ModuleFileNameIsCutWithError122) {
  char buffer[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  ASSERT_GT(length, 0u);
  // By default the path is that of the running test program.
  EXPECT_NE(std::string(buffer).find("platform_tests"), std::string::npos);

  plat::test::SetFolder(plat::Folder::Module, "/tmp/t/c/inst dir/\xE8\xA1\xA8.exe");
  const char* expected = "C:\\tmp\\t\\c\\inst dir\\\xE8\xA1\xA8.exe";
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, MAX_PATH), std::strlen(expected));
  EXPECT_STREQ(buffer, expected);
  SetLastError(0);
  // Five bytes hold four characters and the terminator. The return value is the buffer size, 5,
  // and not the 4 characters written, so a cut path shows by a result equal to the size.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
  EXPECT_STREQ(buffer, "C:\\t");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(ItemLists, HoldAPathAndRefuseForeignPointers) {
  LPITEMIDLIST items = plat::MakeItemList("C:\\games");
  ASSERT_NE(items, nullptr);
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(items, path));
  EXPECT_STREQ(path, "C:\\games");
  // ILFree releases the list here, while ByLocation uses CoTaskMemFree; both have to accept a
  // list.
  ILFree(items);
  // Memory that MakeItemList did not build must be refused, and so must a null pointer.
  char notAList[16] = "something else";
  EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(notAList), path));
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

}  // namespace
