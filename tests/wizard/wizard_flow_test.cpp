// Moving through the pages, the button states of each, and Cancel.
#include "wizard/wizard_fixture.h"

namespace {

// The fields follow the order of the checks in Expect: 1002 is Back, 1003 Next, 1006 Finish and 2
// Cancel. Whether Back and Cancel are visible is not compared.
struct ButtonState {
  bool backEnabled, nextVisible, nextEnabled, finishVisible, finishEnabled, cancelEnabled;
};

class WizardFlow : public WizardTest {
 protected:
  // These are EXPECTs, so one call reports every button that differs instead of stopping at the
  // first.
  void Expect(ButtonState s) {
    EXPECT_EQ(Enabled(1002), s.backEnabled);
    EXPECT_EQ(Visible(1003), s.nextVisible);
    EXPECT_EQ(Enabled(1003), s.nextEnabled);
    EXPECT_EQ(Visible(1006), s.finishVisible);
    EXPECT_EQ(Enabled(1006), s.finishEnabled);
    EXPECT_EQ(Enabled(2), s.cancelEnabled);
  }
  std::string NextCaption() { return Text(Button(1003)); }
};

// Cancel is enabled here too; the name speaks only of the two direction buttons.
constexpr ButtonState kNextOnly{false, true, true, false, false, true};
constexpr ButtonState kBackAndNext{true, true, true, false, false, true};
// Next stays visible but disabled, so "off" means that nothing can be pressed, not that the row is
// empty.
constexpr ButtonState kAllOff{false, true, false, false, false, false};
// Finish replaces Next: the two share one rectangle, so a state shows one or the other.
constexpr ButtonState kFinishOnly{false, false, false, true, true, false};

TEST_F(WizardFlow, StartsOnTheWelcomePage) {
  EXPECT_EQ(CurrentTemplate(), 129u);
  EXPECT_EQ(PaneTitle(), "「カルデナ Online HD」インストーラーへようこそ");
  // The subtitle is one space, not an empty string.
  EXPECT_EQ(PaneSubtitle(), " ");
  Expect(kNextOnly);
  EXPECT_TRUE(::IsWindowVisible(Wizard().GetCurrentPage()->GetSafeHwnd()));
}

// The order is that of the page array, 129, 142, 131, not of the template ids. The caption turns
// to 開始 on the third page and must turn back on the way down, so both directions are checked.
TEST_F(WizardFlow, NextAndBackWalkThePageArray) {
  Click(1003);
  EXPECT_EQ(CurrentTemplate(), 142u);
  EXPECT_EQ(PaneTitle(), "インストールタイプの選択");
  Expect(kBackAndNext);
  EXPECT_EQ(NextCaption(), "次へ(&>)");

  Click(1003);
  EXPECT_EQ(CurrentTemplate(), 131u);
  Expect(kBackAndNext);
  EXPECT_EQ(NextCaption(), "開始(&>)");

  Click(1002);
  EXPECT_EQ(CurrentTemplate(), 142u);
  EXPECT_EQ(NextCaption(), "次へ(&>)");
  Click(1002);
  EXPECT_EQ(CurrentTemplate(), 129u);
  Expect(kNextOnly);
}

TEST_F(WizardFlow, OnlyTheCurrentPageIsVisible) {
  // The handle is taken before the click, because GetCurrentPage returns another page afterwards.
  HWND welcome = Wizard().GetCurrentPage()->GetSafeHwnd();
  Click(1003);
  EXPECT_FALSE(::IsWindowVisible(welcome));
  EXPECT_TRUE(::IsWindowVisible(Wizard().GetCurrentPage()->GetSafeHwnd()));
  EXPECT_FALSE(::IsWindowVisible(Wizard().GetInstallPage().GetSafeHwnd()));
  EXPECT_TRUE(::IsWindowVisible(Wizard().GetFramePane().GetSafeHwnd()));
}

TEST_F(WizardFlow, InstallTypeClicksSetTheFlag) {
  Click(1003);
  HWND page = Wizard().GetCurrentPage()->GetSafeHwnd();
  // The two choices are children of the page, not of the wizard, so Click(id) would not find them.
  // Choosing 1042 first and 1041 second shows the flag going to 1 and then back to 0.
  ASSERT_FALSE(plat::input::Click(::GetDlgItem(page, 1042)).has_value());
  PumpUntilIdle();
  EXPECT_EQ(GetVerovivApp()->IsAllFilesSelected(), 1);
  ASSERT_FALSE(plat::input::Click(::GetDlgItem(page, 1041)).has_value());
  PumpUntilIdle();
  EXPECT_EQ(GetVerovivApp()->IsAllFilesSelected(), 0);
}

TEST_F(WizardFlow, CancelAsksAndNoKeepsThePage) {
  Click(1003);
  // The answer is scripted before the click, since the box appears while the click is being
  // handled and needs its reply by then.
  plat::test::Script({R"({"do":"answer","button":"no"})"});
  Click(2);
  EXPECT_EQ(BoxIds(), std::vector<int>{12000});
  EXPECT_EQ(CurrentTemplate(), 142u);
  EXPECT_TRUE(::IsWindow(frame->GetSafeHwnd()));
}

TEST_F(WizardFlow, CancelYesClosesTheMainWindow) {
  // The handle is saved first: a yes destroys the main window, and frame must not be used after
  // that.
  HWND main = frame->GetSafeHwnd();
  plat::test::Script({R"({"do":"answer","button":"yes"})"});
  Click(2);
  EXPECT_EQ(BoxIds(), std::vector<int>{12000});
  EXPECT_FALSE(::IsWindow(main));
  EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
}

TEST_F(WizardFlow, CancelCommandFromAPageReachesTheWizard) {
  plat::test::Script({R"({"do":"answer","button":"no"})"});
  // The command goes to the page's window, not the wizard's; id 12000 shows that it ends in the
  // same question as the Cancel button.
  Wizard().GetCurrentPage()->SendMessage(WM_COMMAND, IDCANCEL, 0);
  PumpUntilIdle();
  EXPECT_EQ(BoxIds(), std::vector<int>{12000});
}

// The usual dialog answer to IDOK, which Enter also sends, is to end the dialog. Here the page,
// the box list and the main window must all stay as they were.
TEST_F(WizardFlow, OkCommandDoesNothing) {
  Wizard().GetCurrentPage()->SendMessage(WM_COMMAND, IDOK, 0);
  Wizard().SendMessage(WM_COMMAND, IDOK, 0);
  PumpUntilIdle();
  EXPECT_EQ(CurrentTemplate(), 129u);
  EXPECT_TRUE(BoxIds().empty());
  EXPECT_TRUE(::IsWindow(frame->GetSafeHwnd()));
}

TEST_F(WizardFlow, InstallPageTurnsEveryButtonOffAndCancelGoesToItsOwnQuestion) {
  // SetActivePage takes an index into the page array, so the test jumps to the install page
  // without walking there.
  ASSERT_TRUE(Wizard().SetActivePage(3));
  PumpUntilIdle();
  Expect(kAllOff);
  plat::test::Script({R"({"do":"answer","button":"no"})"});
  // Cancel is disabled on this page, so the command is sent as a message instead of a click. The
  // question is 11101, not the 12000 of the earlier pages.
  Wizard().SendMessage(WM_COMMAND, IDCANCEL, 0);
  PumpUntilIdle();
  EXPECT_EQ(BoxIds(), std::vector<int>{11101});
}

TEST_F(WizardFlow, FinishPageAllowsOnlyFinishAndIgnoresCancel) {
  ASSERT_TRUE(Wizard().SetActivePage(6));
  PumpUntilIdle();
  Expect(kFinishOnly);
  // No answer is scripted, as no box may appear.
  Wizard().SendMessage(WM_COMMAND, IDCANCEL, 0);
  PumpUntilIdle();
  // A value from Click means it was refused, which is what a disabled Back must give; the
  // fixture's Click would fail the test on it.
  EXPECT_TRUE(plat::input::Click(Button(1002)).has_value());
  EXPECT_TRUE(BoxIds().empty());
  EXPECT_EQ(CurrentTemplate(), 135u);
}

// The values -1 and 7 lie just outside the valid indices 0 to 6; index 6 is the finish page.
TEST_F(WizardFlow, ActivationOutsideThePageArrayChangesNothing) {
  EXPECT_FALSE(Wizard().SetActivePage(-1));
  EXPECT_FALSE(Wizard().SetActivePage(7));
  EXPECT_EQ(CurrentTemplate(), 129u);
}

// A nonzero reply lets the session end. Index 3 is the install page, and index 4 shows that the
// refusal stops once that page is left.
TEST_F(WizardFlow, EndSessionIsRefusedOnlyDuringTheInstall) {
  EXPECT_TRUE(frame->SendMessage(WM_QUERYENDSESSION, 0, 0));
  ASSERT_TRUE(Wizard().SetActivePage(3));
  EXPECT_FALSE(frame->SendMessage(WM_QUERYENDSESSION, 0, 0));
  ASSERT_TRUE(Wizard().SetActivePage(4));
  EXPECT_TRUE(frame->SendMessage(WM_QUERYENDSESSION, 0, 0));
}

}  // namespace
