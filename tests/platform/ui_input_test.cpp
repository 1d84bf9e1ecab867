// What a person can do to controls: clicks (auto radios in click order, refused on disabled, hidden
// or blocked buttons), typing, Enter and Escape in the dialog holding the focus, and where the focus
// goes when windows show, dialogs get it and modal loops end.
#include <gtest/gtest.h>

#include "platform/framework.h"
#include "platform/present/input.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"

namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;

// The wizard's shape: a row of buttons with a page inside.
constexpr DialogItem kRowItems[] = {
    {1003, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "Next", 60, 7, 50, 14, 0},
    {2, ControlClass::Button, kPush | WS_DISABLED, 0, "Cancel", 114, 7, 50, 14, 0},
};
// WS_GROUP splits the buttons into the radio groups 1041 to 1043 and 1044 to 1045, and the one on
// check box 1046 ends the second. Buttons 1050 and 1051 come first so that a search for a tab stop
// has to pass over them. None of the buttons is a default button, which the Enter test relies on.
constexpr DialogItem kPageItems[] = {
    {1050, ControlClass::Button, kPush | WS_DISABLED, 0, "disabled", 7, 7, 50, 14, 0},
    {1051, ControlClass::Button, (kPush & ~WS_VISIBLE), 0, "hidden", 7, 25, 50, 14, 0},
    {1041, ControlClass::Button, kRadio | WS_GROUP | WS_TABSTOP, 0, "a", 60, 7, 40, 10, 0},
    {1042, ControlClass::Button, kRadio, 0, "b", 60, 19, 40, 10, 0},
    {1043, ControlClass::Button, kRadio, 0, "c", 60, 31, 40, 10, 0},
    {1044, ControlClass::Button, kRadio | WS_GROUP, 0, "d", 60, 43, 40, 10, 0},
    {1045, ControlClass::Button, kRadio, 0, "e", 60, 55, 40, 10, 0},
    {1046, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTOCHECKBOX, 0, "f", 60, 67, 40, 10, 0},
    {1012, ControlClass::Edit, kEdit, 0, "", 110, 7, 60, 14, 0},
    {1013, ControlClass::Edit, kEdit | ES_NUMBER, 0, "", 110, 25, 60, 14, 0},
    {1014, ControlClass::Edit, kEdit | ES_READONLY, 0, "", 110, 43, 60, 14, 0},
    {1015, ControlClass::Edit, kEdit | ES_PASSWORD, 0, "", 110, 61, 60, 14, 0},
};
constexpr DialogItem kModalItems[] = {
    {1, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 10, 10, 50, 14, 0},
    {2, ControlClass::Button, kPush, 0, "Cancel", 70, 10, 50, 14, 0},
};
constexpr DialogTemplate kDialogs[] = {
    {102, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 171, 140, kRowItems},
    {130, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 171, 100, kPageItems},
    {137, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "Modal", "Face", 9, 0, 0, 130, 40,
     kModalItems},
};
constexpr plat::res::StringEntry kStrings[] = {{57344, "App"}};
const plat::res::ResourceSet kSet{kStrings, kDialogs, {}};

class App : public CWinApp {};

// Records the commands it gets.
class Recording : public CDialog {
 public:
  explicit Recording(UINT id) : CDialog(id, nullptr) {}
  std::vector<int> commands;
  int cancels = 0, oks = 0;
  // Notes the control id from the low word, then passes the command on, so that the base class
  // still routes it to OnOK, OnCancel and the message map.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(LOWORD(wParam));
    return CDialog::OnCommand(wParam, lParam);
  }
  // Neither this nor OnCancel calls the base class, which would end the dialog; the windows stay
  // usable after Enter or Escape.
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }
};

class Frame : public CFrameWnd {
 public:
  Recording* focusTarget = nullptr;
  int setFocus = 0;
  BOOL endSession = TRUE;
  // A frame that gets the focus hands it to a dialog, which in turn passes it to its first usable
  // tab stop. Without a target the focus stays on the frame.
  void OnSetFocus(CWnd*) {
    ++setFocus;
    if (focusTarget != nullptr) focusTarget->SetFocus();
  }
  // The base class is asked first, and the session may end only if both agree. A test sets
  // endSession to FALSE to refuse.
  BOOL OnQueryEndSession() { return CFrameWnd::OnQueryEndSession() && endSession; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Frame, CFrameWnd)
  ON_WM_SETFOCUS()
  ON_WM_QUERYENDSESSION()
END_MESSAGE_MAP()

class Input : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
    app.SetAppNameFromResources();
    // Made with new because the frame deletes itself along with its window.
    frame = new Frame;
    app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
    ASSERT_TRUE(row.Create(102, frame));
    ASSERT_TRUE(page.Create(130, &row));
    page.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Set last, when the row has a window that can take the focus.
    frame->focusTarget = &row;
  }
  HWND Item(CWnd& dialog, int id) { return ::GetDlgItem(dialog.m_hWnd, id); }
  int Checked(int id) { return static_cast<int>(::IsDlgButtonChecked(page.m_hWnd, id)); }

  App app;
  Frame* frame = nullptr;
  Recording row{102};
  Recording page{130};
};

TEST_F(Input, ShowingTheFrameHandsTheFocusToTheFirstTabStopInsideChildDialogs) {
  // Creating the windows must not move the focus; that happens when the frame is shown.
  EXPECT_EQ(::GetFocus(), nullptr);
  ::EnableWindow(Item(row, 1003), FALSE);
  frame->ShowWindow(SW_SHOW);
  // One count means that the frame got the focus once and forwarded it; passing it on into the row
  // did not send it back.
  EXPECT_EQ(frame->setFocus, 1);
  // The row's buttons are disabled, so its first tab stop is inside the page, past the page's
  // disabled and hidden buttons.
  EXPECT_EQ(::GetFocus(), Item(page, 1041));
  EXPECT_EQ(::GetActiveWindow(), frame->m_hWnd);
  // Showing it again while the focus is inside sends nothing.
  frame->ShowWindow(SW_SHOW);
  EXPECT_EQ(frame->setFocus, 1);
  ::EnableWindow(Item(row, 1003), TRUE);
  row.SetFocus();
  // Next is enabled again and comes before the page in the search, so the focus now lands on it.
  EXPECT_EQ(::GetFocus(), Item(row, 1003));
}

TEST_F(Input, AutoRadiosFollowTheClickOrderWithinTheirGroup) {
  frame->ShowWindow(SW_SHOW);
  struct Step {
    int click;
    std::vector<int> checked;  // of 1041..1045
  };
  // Clicking 1045 leaves 1041 checked because they are in different groups; clicking 1042 then
  // clears 1041 and keeps 1045. The last click hits a button that is already checked, and the
  // states stay as they were.
  const std::vector<Step> steps = {
      {1043, {0, 0, 1, 0, 0}}, {1041, {1, 0, 0, 0, 0}}, {1045, {1, 0, 0, 0, 1}},
      {1042, {0, 1, 0, 0, 1}}, {1044, {0, 1, 0, 1, 0}}, {1042, {0, 1, 0, 1, 0}},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(plat::input::Click(Item(page, s.click)), std::nullopt);
    std::vector<int> now;
    for (int id = 1041; id <= 1045; ++id) now.push_back(Checked(id));
    EXPECT_EQ(now, s.checked) << "after " << s.click;
  }
  // Each click sends one command to the page, including the sixth, which changed no state.
  EXPECT_EQ(page.commands, (std::vector<int>{1043, 1041, 1045, 1042, 1044, 1042}));
  // Unlike a radio button, the check box toggles: the first click sets it and the second clears
  // it.
  ASSERT_EQ(plat::input::Click(Item(page, 1046)), std::nullopt);
  EXPECT_EQ(Checked(1046), BST_CHECKED);
  ASSERT_EQ(plat::input::Click(Item(page, 1046)), std::nullopt);
  EXPECT_EQ(Checked(1046), BST_UNCHECKED);
}

TEST_F(Input, ClicksThatAPersonCouldNotMakeAreRefused) {
  frame->ShowWindow(SW_SHOW);
  // Click returns nullopt when it was carried out, otherwise the reason for refusing.
  EXPECT_EQ(plat::input::Click(Item(page, 1050)), std::optional<std::string>("disabled"));
  EXPECT_EQ(plat::input::Click(Item(page, 1051)), std::optional<std::string>("hidden"));
  EXPECT_EQ(plat::input::Click(nullptr), std::optional<std::string>("no such window"));
  EXPECT_EQ(plat::input::Type(Item(page, 1041), "x"), std::optional<std::string>("not an edit field"));
  // A refused click must not leave a command behind either.
  EXPECT_TRUE(page.commands.empty());
  // BM_CLICK from code obeys the same rule.
  ::SendMessageA(Item(page, 1050), BM_CLICK, 0, 0);
  EXPECT_TRUE(page.commands.empty());

  // Behind an open box nothing can be clicked: its owner, the frame, is disabled.
  std::optional<std::string> behind;
  HWND next = Item(row, 1003);
  // The wait step keeps the box open so that the timer can fire behind it; the answer step then
  // closes it.
  plat::test::Script({R"({"do":"wait","ms":10})", R"({"do":"answer","button":"ok"})"});
  // SetTimer takes a plain function pointer, so the lambda cannot capture anything and reaches its
  // data through these statics. They are assigned separately below because a static initializer
  // would run only once, and behind is a local of this call.
  static std::optional<std::string>* s_behind = nullptr;
  static HWND s_next = nullptr;
  s_behind = &behind;
  s_next = next;
  ::SetTimer(frame->m_hWnd, 7, 10, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(hwnd, id);
    *s_behind = plat::input::Click(s_next);
  });
  // The box's own loop dispatches the timer, so the click happens while the frame is disabled.
  EXPECT_EQ(AfxMessageBox("x", MB_OK), IDOK);
  EXPECT_EQ(behind, std::optional<std::string>("disabled"));
  EXPECT_TRUE(row.commands.empty());
  EXPECT_TRUE(frame->IsWindowEnabled());
}

TEST_F(Input, TypingFollowsTheEditStyles) {
  frame->ShowWindow(SW_SHOW);
  EXPECT_EQ(plat::input::Type(Item(page, 1012), "proxy.example"), std::nullopt);
  // One letter makes the whole text refused, with a reason.
  EXPECT_EQ(plat::input::Type(Item(page, 1013), "80a"), std::optional<std::string>("only digits"));
  EXPECT_EQ(plat::input::Type(Item(page, 1013), "8080"), std::nullopt);
  EXPECT_EQ(plat::input::Type(Item(page, 1014), "x"), std::optional<std::string>("read-only"));
  EXPECT_EQ(plat::input::Type(Item(page, 1015), "pä表"), std::nullopt);
  // Code is never filtered.
  EXPECT_TRUE(::SetDlgItemTextA(page.m_hWnd, 1013, "abc"));
  EXPECT_TRUE(::SetDlgItemTextA(page.m_hWnd, 1014, "set"));
  // The control lines are read from the trace, so pending changes have to be pumped out first.
  PumpUntilIdle();
  // Later lines overwrite earlier ones, so the map ends with the last traced text for each field.
  std::map<int, std::string> texts;
  for (const auto& line : plat::test::TraceOf("ctl"))
    if (line["kind"] == "edit") texts[line["id"].get<int>()] = line["text"].get<std::string>();
  EXPECT_EQ(texts[1012], "proxy.example");
  EXPECT_EQ(texts[1013], "abc");
  EXPECT_EQ(texts[1014], "set");
  // The trace masks a password field, while the control itself still holds the typed text, as the
  // check at the end shows.
  EXPECT_EQ(texts[1015], "***");
  char text[16];
  ::GetDlgItemTextA(page.m_hWnd, 1015, text, sizeof text);
  EXPECT_STREQ(text, "pä表");
}

TEST_F(Input, EnterAndEscapeGoToTheInnermostDialogHoldingTheFocus) {
  frame->ShowWindow(SW_SHOW);
  ::SetFocus(Item(page, 1041));
  // The page has no default button: Enter is IDOK; Escape reaches the page although the row's
  // Cancel is disabled.
  EXPECT_EQ(plat::input::PressKey(nullptr, plat::input::Key::Enter), std::nullopt);
  // The null window leaves the choice of dialog to the current focus.
  EXPECT_EQ(plat::input::PressKey(nullptr, plat::input::Key::Escape), std::nullopt);
  EXPECT_EQ(page.oks, 1);
  EXPECT_EQ(page.cancels, 1);
  // Keys handled by the page must not climb to the row around it.
  EXPECT_TRUE(row.commands.empty());
  // In the row, Enter presses its default button and Escape is ignored: its Cancel is disabled.
  ::SetFocus(Item(row, 1003));
  EXPECT_EQ(plat::input::PressKey(nullptr, plat::input::Key::Enter), std::nullopt);
  // An ignored Escape is not an error: the key was pressed and simply had no effect, so no reason
  // comes back.
  EXPECT_EQ(plat::input::PressKey(nullptr, plat::input::Key::Escape), std::nullopt);
  // Enter arrives as the command of the default button, 1003, not as IDOK.
  EXPECT_EQ(row.commands, std::vector<int>{1003});
  EXPECT_EQ(row.cancels, 0);
}

TEST_F(Input, AModalLoopEndingGivesTheFocusBack) {
  frame->ShowWindow(SW_SHOW);
  ::SetFocus(Item(page, 1012));
  plat::test::Script({R"({"do":"key","key":"escape"})"});
  CDialog modal(137, frame);
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
  // The focus returns to the very field that held it, not to the first tab stop, which would be
  // another control.
  EXPECT_EQ(::GetFocus(), Item(page, 1012));
  EXPECT_EQ(::GetActiveWindow(), frame->m_hWnd);
}

TEST_F(Input, TheCloseButtonOfADialogIsItsCancel) {
  frame->ShowWindow(SW_SHOW);
  // The window is named by its template id.
  plat::test::Script({R"({"do":"close","w":"137"})"});
  CDialog modal(137, frame);
  EXPECT_EQ(modal.DoModal(), IDCANCEL);
  EXPECT_EQ(plat::test::TraceOf("close").at(0)["by"], "script");
}

TEST_F(Input, TheCaptionsCloseButtonWorksOnlyWhileCloseIsInTheSystemMenu) {
  frame->ShowWindow(SW_SHOW);
  // The handle is kept because closing destroys the window and with it the frame object, so the
  // checks after that cannot go through frame.
  HWND main = frame->m_hWnd;
  frame->GetSystemMenu(FALSE)->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
  EXPECT_EQ(plat::input::Close(main), std::optional<std::string>("the close button is disabled"));
  ::SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Sending the system command directly must not get around the missing menu entry.
  EXPECT_TRUE(::IsWindow(main));
  // TRUE puts the default system menu back, and with it the close entry.
  frame->GetSystemMenu(TRUE);
  EXPECT_EQ(plat::input::Close(main), std::nullopt);
  EXPECT_FALSE(::IsWindow(main));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(Input, EndSessionAsksEveryTopLevelWindowAndTracesTheAnswers) {
  frame->ShowWindow(SW_SHOW);
  frame->endSession = FALSE;
  // The step needs no modal window; the pump below carries it out.
  plat::test::Script({R"({"do":"endsession"})"});
  PumpUntilIdle();
  auto answers = plat::test::TraceOf("endsession");
  // The row and the page are children of the frame, so the frame is the one top-level window that
  // is asked.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["w"], "main");
  EXPECT_EQ(answers[0]["answer"], false);
}

}  // namespace
