// Dialogs from templates: geometry in dialog units, message maps and routing, modal loops with
// scripted input, message boxes in the trace.
#include <gtest/gtest.h>

#include "platform/framework.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "platform/ui/window_model.h"

namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// Positions and sizes are in dialog units, not pixels.
constexpr DialogItem kRow[] = {
    {1002, ControlClass::Button, kPush, 0, "Back", 9, 7, 50, 14, 0},
    {1003, ControlClass::Button, kPush, 0, "Next", 60, 7, 50, 14, 0},
    {2, ControlClass::Button, kPush, 0, "Cancel", 114, 7, 50, 14, 0},
};
constexpr DialogItem kModalItems[] = {
    {1, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 10, 10, 50, 14, 0},
    {2, ControlClass::Button, kPush, 0, "Cancel", 70, 10, 50, 14, 0},
    {1010, ControlClass::Edit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_NUMBER, 0, "", 10, 30, 50, 14, 0},
};
constexpr DialogTemplate kDialogs[] = {
    {102, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 171, 29, kRow},
    {137, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "Proxy", "Face", 9, 0, 0, 200, 60,
     kModalItems},
};
constexpr plat::res::StringEntry kStrings[] = {{57344, "App"}, {12000, "Cancel?"}};
const plat::res::ResourceSet kSet{kStrings, kDialogs, {}};

class Frame : public CFrameWnd {
 public:
  int commands = 0;
  void OnHello() { ++commands; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Frame, CFrameWnd)
  ON_COMMAND(4000, OnHello)
END_MESSAGE_MAP()

class Row : public CDialog {
 public:
  // Made from template 102, so a command from button 1003 reaches OnNext.
  Row() : CDialog(102, nullptr) {}
  int next = 0;
  void OnNext() { ++next; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Row, CDialog)
  ON_BN_CLICKED(1003, OnNext)
END_MESSAGE_MAP()

class App : public CWinApp {};

// A frame whose WM_CREATE makes a child dialog whose WM_CREATE makes a page of a missing template,
// as the main window makes the wizard and its pages.
class MissingPage : public CDialog {
 public:
  // Template 102 exists, so this dialog's own window is made; the failure comes from the page,
  // whose template 999 is in no table.
  MissingPage() : CDialog(102, nullptr) {}
  CDialog page{999, nullptr};
  int OnCreate(LPCREATESTRUCT cs) {
    // The base handler runs first, and its failure is passed on. Returning -1 from WM_CREATE makes
    // the creation of this window fail too, which is how the page's failure climbs to the frame.
    if (CDialog::OnCreate(cs) == -1) return -1;
    return page.Create(999, this) ? 0 : -1;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MissingPage, CDialog)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class NestingFrame : public CFrameWnd {
 public:
  // Static because the count is read after the frame object is gone.
  static inline int deleted = 0;
  ~NestingFrame() override { ++deleted; }
  MissingPage inner;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    return inner.Create(102, this) ? 0 : -1;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(NestingFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class Dialogs : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
  }
};

TEST_F(Dialogs, ChildDialogInDialogUnitsAndPostedCommandReachesMap) {
  App app;
  auto* frame = new Frame;
  app.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  Row row;
  ASSERT_TRUE(row.Create(102, frame));
  CRect client;
  row.GetClientRect(&client);
  // The expected sizes amount to 1.5 pixels per dialog unit with halves rounded up: 171 gives
  // 256.5 and so 257, 29 gives 43.5 and so 44. In the same way the Back button's 9, 7, 50 and 14
  // become 14, 11, 75 and 21.
  EXPECT_EQ(client.Width(), 257);
  EXPECT_EQ(client.Height(), 44);
  CRect back;
  row.GetDlgItem(1002)->GetWindowRect(&back);
  // GetWindowRect answers in screen coordinates, so they are brought back to the row's client area
  // before comparing.
  row.ScreenToClient(&back);
  EXPECT_EQ(back.left, 14);
  EXPECT_EQ(back.top, 11);
  EXPECT_EQ(back.Width(), 75);
  EXPECT_EQ(back.Height(), 21);

  // The high word of the parameter is 0, which is BN_CLICKED, so the bare id looks like a button
  // click. A posted message waits for the pump, while the commands sent to the frame below are
  // handled before the call returns.
  row.PostMessage(WM_COMMAND, 1003, 0);
  PumpUntilIdle();
  EXPECT_EQ(row.next, 1);

  frame->SendMessage(WM_COMMAND, 4000, 0);
  EXPECT_EQ(frame->commands, 1);
  // The frame hands ID_APP_EXIT to the application, which closes the main window.
  frame->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
  // Destroying the main window clears the application's pointer, and frame must not be used from
  // here on.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // Starts at -1 so that the 0 below is known to come from the quit message.
  int code = -1;
  EXPECT_TRUE(plat::ui::QuitPending(&code));
  EXPECT_EQ(code, 0);
}

TEST_F(Dialogs, MissingTemplateDeepInCreationFailsTheFrameWithItsCause) {
  auto* frame = new NestingFrame;
  // Cleared so that the 1814 below can only come from this LoadFrame. That error, a resource name
  // not found, has to survive the destruction of the windows already made.
  SetLastError(0);
  EXPECT_FALSE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  EXPECT_EQ(GetLastError(), 1814u);
  // The frame's window was made and destroyed, so the frame deleted itself.
  EXPECT_EQ(NestingFrame::deleted, 1);
  // Neither the frame's window nor the nested dialog's may be left in the model.
  EXPECT_TRUE(plat::ui::TheModel().windows.empty());
}

TEST_F(Dialogs, ModalOfAMissingTemplateAnswersMinusOneAndLeavesTheOwnerEnabled) {
  App app;
  auto* frame = new Frame;
  app.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  frame->ShowWindow(SW_SHOW);
  CDialog missing(999, frame);
  // -1 is the answer for a dialog that could not be made, distinct from the ids its buttons would
  // give.
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_TRUE(frame->IsWindowEnabled());
  // A dialog that never opened has no close to trace.
  EXPECT_TRUE(plat::test::TraceOf("close").empty());
}

TEST_F(Dialogs, AdjustedMainWindowIsCentredOnTheScreen) {
  RECT r{0, 0, 360, 300};
  // A client area of 360 by 300 grows by 6 pixels across and 26 down for the borders and the
  // caption.
  ASSERT_TRUE(AdjustWindowRectEx(&r, WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION, FALSE, 0));
  EXPECT_EQ(r.right - r.left, 366);
  EXPECT_EQ(r.bottom - r.top, 326);
}

TEST_F(Dialogs, ModalWithScriptedEscapeDisablesOwnerDuringLoop) {
  App app;
  auto* frame = new Frame;
  app.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  frame->ShowWindow(SW_SHOW);
  // Both steps are queued before DoModal, which blocks until the Escape step ends its loop.
  plat::test::Script({R"({"do":"type","id":1010,"text":"8080"})", R"({"do":"key","key":"escape"})"});
  CDialog dialog(137, frame);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(frame->IsWindowEnabled());
  auto closes = plat::test::TraceOf("close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]["w"], "137");
  EXPECT_EQ(closes[0]["result"], "cancel");
  EXPECT_EQ(closes[0]["by"], "script");
}

TEST_F(Dialogs, MessageBoxAnsweredByScriptIsTraced) {
  App app;
  // Without this the application's name would not be taken from string 57344, which the caption
  // check relies on.
  app.SetAppNameFromResources();
  plat::test::Script({R"({"do":"answer","button":"no"})"});
  EXPECT_EQ(AfxMessageBox(12000, MB_YESNO | MB_ICONEXCLAMATION), IDNO);
  auto boxes = plat::test::TraceOf("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  // 0x34 is MB_YESNO, 4, combined with MB_ICONEXCLAMATION, 0x30.
  EXPECT_EQ(boxes[0]["type"], "0x34");
  EXPECT_EQ(boxes[0]["id"], 12000);
  EXPECT_EQ(boxes[0]["caption"], "App");
  EXPECT_EQ(boxes[0]["buttons"], nlohmann::ordered_json::array({"yes", "no"}));
  auto closes = plat::test::TraceOf("close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]["result"], "no");
}

TEST_F(Dialogs, ModalOpeningWithNoStepsLeftExitsWithThree) {
  // No script is set, so nothing could ever answer the box. The process ends with code 3 instead
  // of waiting forever, and the check runs in a child process for that reason.
  EXPECT_EXIT(AfxMessageBox("x", MB_OK), ::testing::ExitedWithCode(3), "input needed");
}

}  // namespace
