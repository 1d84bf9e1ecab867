// The folder page: its default path, and Next with the drive checks and the folder walk.
#include "app/startup_helpers.h"
#include "wizard/folder_page.h"
#include "wizard/wizard_fixture.h"

namespace {
namespace fs = std::filesystem;

// Types a path into a folder page, calls its Next handler directly and checks three things: the
// handler's answer, the message boxes and the path stored in the profile. An answer of 0 lets the
// wizard go on and comes with a stored path, while -1 keeps the page and stores nothing. Extra
// drive letters of different kinds are mapped to a temporary folder, so the drive checks do not
// depend on the machine.
class FolderPage : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    // The four letters share one host folder, so only the drive kind can make their results
    // differ.
    plat::test::SetDrive('D', elsewhere.path().string(), plat::DriveKind::Removable);
    plat::test::SetDrive('E', elsewhere.path().string(), plat::DriveKind::CdRom);
    plat::test::SetDrive('R', elsewhere.path().string(), plat::DriveKind::RamDisk);
    plat::test::SetDrive('Z', elsewhere.path().string(), plat::DriveKind::Remote);
    page = std::make_unique<CFolderPage>();
    ASSERT_TRUE(page->Create(&Wizard()));
  }
  void TearDown() override {
    // The page was created with the wizard as its parent, so its window and object go before the
    // base class tears the wizard down.
    page->DestroyWindow();
    page.reset();
    WizardTest::TearDown();
  }
  std::string Win(const fs::path& host) { return plat::WindowsPath(host.string()); }
  LRESULT NextWith(const std::string& path) {
    ::SetDlgItemTextA(page->GetSafeHwnd(), 1000, path.c_str());
    const LRESULT answer = page->OnWizardNext();
    PumpUntilIdle();
    return answer;
  }
  std::string StoredPath() {
    CString value;
    // The default "(none)" tells a path that was never stored from one that was stored empty.
    return std::string(GetVerovivApp()->ReadIniString(value, "Main", "InstallPath", "(none)"));
  }

  testsupport::TempDir root{"folders"};        // on C:
  testsupport::TempDir elsewhere{"drives"};    // the host folder of the other drives
  std::unique_ptr<CFolderPage> page;
};

TEST_F(FolderPage, DefaultIsInstallerBesideTheExecutable) {
  CString folder;
  GetModuleFolder(folder);
  // The two parts are joined without a separator, so the module folder must already end in a
  // backslash.
  EXPECT_EQ(std::string(page->GetPath()), std::string(folder) + "Installer");
}

TEST_F(FolderPage, ExistingFoldersAreStoredWithoutAQuestion) {
  fs::create_directories(root.path() / "a" / "b");
  EXPECT_EQ(NextWith(Win(root.path() / "a" / "b")), 0);
  EXPECT_TRUE(BoxIds().empty());
  EXPECT_EQ(StoredPath(), Win(root.path() / "a" / "b"));
}

TEST_F(FolderPage, TwoMissingLevelsAreAskedOnceAndMade) {
  plat::test::Script({R"({"do":"answer","button":"yes"})"});
  const std::string path = Win(root.path() / "x" / "y") + "\\";
  EXPECT_EQ(NextWith(path), 0);
  // Both x and x\y are missing, yet one question covers them, and it quotes the path as typed
  // instead of the first missing level.
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "指定のフォルダは存在しません。\n作成しますか？\n" + path);
  EXPECT_TRUE(fs::is_directory(root.path() / "x" / "y"));
  EXPECT_EQ(StoredPath(), path);  // the trailing backslash stays
}

TEST_F(FolderPage, NoToTheQuestionStoresThePathUnmade) {
  plat::test::Script({R"({"do":"answer","button":"no"})"});
  // Declining to create the folder is no error: the page is still left, and only the folder is
  // missing.
  EXPECT_EQ(NextWith(Win(root.path() / "n")), 0);
  EXPECT_FALSE(fs::exists(root.path() / "n"));
  EXPECT_EQ(StoredPath(), Win(root.path() / "n"));
}

TEST_F(FolderPage, AFileInThePathStops) {
  testsupport::WriteFile(root.path() / "file", "x");
  plat::test::Script({R"({"do":"answer","button":"ok"})"});
  // The walk meets the file before it gets to "sub", so the message names the path up to the file
  // and not the whole entry.
  EXPECT_EQ(NextWith(Win(root.path() / "file" / "sub")), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"フォルダと同じ名前のファイルが存在します\n" +
                                                  Win(root.path() / "file")});
  EXPECT_EQ(StoredPath(), "(none)");
}

TEST_F(FolderPage, BareRootOfAFixedDriveIsStoredAtOnce) {
  // A bare root has no folder below it to look for or create, so no question comes up.
  EXPECT_EQ(NextWith("C:\\"), 0);
  EXPECT_TRUE(BoxIds().empty());
  EXPECT_EQ(StoredPath(), "C:\\");
}

struct DriveCase {
  const char* path;
  int message;
};

class FolderPageDrives : public FolderPage, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(FolderPageDrives, OtherDriveKindsKeepThePage) {
  plat::test::Script({R"({"do":"answer","button":"ok"})"});
  EXPECT_EQ(NextWith(GetParam().path), -1);
  EXPECT_EQ(BoxIds(), std::vector<int>{GetParam().message});
  EXPECT_EQ(StoredPath(), "(none)");
}

// Q has no drive set up and gets its own message. Removable and CD drives share 10104. A network
// path without a drive letter gets 10106, the same as the mapped remote drive Z.
INSTANTIATE_TEST_SUITE_P(Kinds, FolderPageDrives,
                         ::testing::Values(DriveCase{"Q:\\x", 10103}, DriveCase{"D:\\x", 10104},
                                           DriveCase{"E:\\x", 10104}, DriveCase{"R:\\x", 10105},
                                           DriveCase{"Z:\\x", 10106},
                                           DriveCase{"\\\\server\\share\\x", 10106}));

TEST_F(FolderPage, ButtonsFollowThePathText) {
  ::SetDlgItemTextA(page->GetSafeHwnd(), 1000, "");
  page->UpdateWizardButtons();
  EXPECT_TRUE(Enabled(1002));
  EXPECT_FALSE(Enabled(1003));
  ::SetDlgItemTextA(page->GetSafeHwnd(), 1000, "C:\\x");
  // The empty text left button 1003 disabled, so this second call also shows that it is enabled
  // again.
  page->UpdateWizardButtons();
  EXPECT_TRUE(Enabled(1003));
}

}  // namespace
