// The finish pages: what Finish does on each, and that it ends the program.
#include "platform/test/processes.h"
#include "wizard/wizard_fixture.h"

namespace {
namespace fs = std::filesystem;

// Shows a finish page in the wizard, presses Finish and then looks at what was started and
// written. Page 4 opens the portal, page 5 starts the game and page 6 reports an error; the first
// two also run a cleanup script, except when page 5 cannot find the game. Process starts are
// recorded and the temp folder is redirected, so the effects can be read back. The game folder
// reaches the pages through this registry key.
constexpr char kKey[] = "Software\\BRELSTONE\\Kardena Online HD";

class FinishPages : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    // Recording is on before a page is shown, so Recorded() covers everything that Finish starts.
    plat::test::RecordProcesses();
    plat::test::SetFolder(plat::Folder::Temp, temp.path().string());
  }
  void TearDown() override {
    // The registry outlives the test object. A folder left here would break the test that needs
    // the game folder to be absent.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    WizardTest::TearDown();
  }
  void SetGameFolder(const fs::path& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::string text = plat::WindowsPath(folder.string());
    // The size of a REG_SZ value includes the terminating null, hence the added 1.
    RegSetValueExA(key, "GameFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
  }
  void Show(int index) {
    ASSERT_TRUE(Wizard().SetActivePage(index));
    PumpUntilIdle();
  }
  // Finish, then the program's main window must be gone.
  void Finish() {
    // The handle is read before the click, since Finish destroys the window and the frame could no
    // longer supply it.
    HWND main = frame->GetSafeHwnd();
    Click(1006);
    EXPECT_FALSE(::IsWindow(main));
  }
  std::vector<plat::test::StartRecord> Starts(plat::test::StartRecord::Kind kind) {
    std::vector<plat::test::StartRecord> found;
    for (const auto& record : plat::test::Recorded())
      if (record.kind == kind) found.push_back(record);
    return found;
  }
  size_t CleanupStarts() {
    size_t count = 0;
    // The script counts as a process start, while the portal and the game are recorded as shell
    // starts, so the two kinds can be checked apart.
    for (const auto& record : Starts(plat::test::StartRecord::Kind::Process))
      if (record.cmd.find("zqlcinst.bat") != std::string::npos) ++count;
    return count;
  }
  testsupport::TempDir temp{"temp"};
  testsupport::TempDir game{"game"};
};

TEST_F(FinishPages, PortalPageOpensThePortalAndCleansUp) {
  Show(4);
  EXPECT_EQ(::IsDlgButtonChecked(Wizard().GetCurrentPage()->GetSafeHwnd(), 1043), BST_CHECKED);
  Finish();
  const auto opens = Starts(plat::test::StartRecord::Kind::Shell);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].verb, "open");
  EXPECT_EQ(opens[0].file.rfind("http://", 0), 0u);
  EXPECT_EQ(CleanupStarts(), 1u);
  EXPECT_TRUE(fs::exists(temp.path() / "zqlcinst.bat"));
}

TEST_F(FinishPages, PortalPageUncheckedOpensNothingButStillCleansUp) {
  Show(4);
  HWND box = ::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), 1043);
  ASSERT_FALSE(plat::input::Click(box).has_value());
  PumpUntilIdle();
  Finish();
  EXPECT_TRUE(Starts(plat::test::StartRecord::Kind::Shell).empty());
  EXPECT_EQ(CleanupStarts(), 1u);
}

TEST_F(FinishPages, StartPageStartsTheGameThenCleansUp) {
  // The file only has to exist under this name; its two bytes are no runnable program.
  testsupport::WriteFile(game.path() / "kardoHD.exe", "MZ");
  SetGameFolder(game.path());
  Show(5);
  Finish();
  const auto opens = Starts(plat::test::StartRecord::Kind::Shell);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_NE(opens[0].file.find("kardoHD.exe"), std::string::npos);
  EXPECT_EQ(CleanupStarts(), 1u);
  EXPECT_TRUE(BoxIds().empty());
}

TEST_F(FinishPages, StartPageWithoutTheGameProgramKeepsTheInstaller) {
  SetGameFolder(game.path());
  Show(5);
  // The answer is queued first because box 10001 opens while Finish is being handled.
  plat::test::Script({R"({"do":"answer","button":"ok"})"});
  Finish();
  EXPECT_EQ(BoxIds(), std::vector<int>{10001});
  // Nothing at all may be recorded, so the cleanup script is held back too and the installer's
  // files stay.
  EXPECT_TRUE(plat::test::Recorded().empty());
}

TEST_F(FinishPages, StartPageWithoutGameFolderStartsNothing) {
  // A "kardoHD.exe" in the current folder must not be started.
  const fs::path previous = fs::current_path();
  fs::current_path(game.path());
  testsupport::WriteFile(game.path() / "kardoHD.exe", "MZ");
  Show(5);
  plat::test::Script({R"({"do":"answer","button":"ok"})"});
  Finish();
  // Restored before the test ends, because the game folder is removed with the fixture and must
  // not still be the current folder.
  fs::current_path(previous);
  EXPECT_EQ(BoxIds(), std::vector<int>{10001});
  EXPECT_TRUE(plat::test::Recorded().empty());
}

TEST_F(FinishPages, ErrorPageRunsNoScript) {
  Show(6);
  EXPECT_EQ(Text(::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), 1035)), "");
  Finish();
  EXPECT_TRUE(plat::test::Recorded().empty());
  EXPECT_FALSE(fs::exists(temp.path() / "zqlcinst.bat"));
}

TEST_F(FinishPages, PathPageShowsOnlyItsFixedTexts) {
  SetGameFolder(game.path());
  // This page is created by the test and not shown through the wizard, so the test calls
  // OnSetActive itself and destroys the window at the end.
  CFinishPage page;
  ASSERT_TRUE(page.Create(&Wizard()));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page.GetSafeHwnd(), 1040)));
  page.OnSetActive();
  EXPECT_EQ(Text(::GetDlgItem(page.GetSafeHwnd(), 1000)),
            plat::WindowsPath(game.path().string()) + "\\kardoHD.exe");
  page.DestroyWindow();
}

}  // namespace
