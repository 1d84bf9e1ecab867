// Message boxes: the answer of Enter, Escape and the close button for each box type, the layout of
// the box, its owner and its trace line.
#include <gtest/gtest.h>

#include "platform/framework.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window_model.h"

namespace {

// Opens message boxes through AfxMessageBox and MessageBoxA and compares the returned id, the
// trace lines and the measured rectangles with expected values. The call returns only once the box
// has ended, so a script with the key, close or button steps is set before it. What can be seen
// only while the box is open is copied by a timer procedure into g_geometry and compared
// afterwards. The fixture installs the string table first, since captions and texts named by id
// come from it.
constexpr plat::res::StringEntry kStrings[] = {{57344, "App"}, {12000, "Cancel?"}};
const plat::res::ResourceSet kSet{kStrings, {}, {}};

class App : public CWinApp {};

class Boxes : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
    // Needs the strings of kSet in place; the trace test expects the caption App, the text of
    // string 57344.
    app.SetAppNameFromResources();
  }
  App app;
};

struct KeyCase {
  const char* name;
  UINT type;
  std::vector<std::string> steps;  // a step that does nothing is followed by an answer
  int result;
};

class BoxKeys : public Boxes, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(BoxKeys, AnswerByType) {
  plat::test::Script(GetParam().steps);
  EXPECT_EQ(AfxMessageBox("text", GetParam().type), GetParam().result);
  // One close line is wanted even where two steps were needed, so a step that leaves the box open
  // must not trace a close.
  auto closes = plat::test::TraceOf("close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]["w"], "msgbox");
}

constexpr const char kEnter[] = R"({"do":"key","key":"enter"})";
constexpr const char kEscape[] = R"({"do":"key","key":"escape"})";
constexpr const char kClose[] = R"({"do":"close","w":"msgbox"})";
// Answer("no") gives {"do":"answer","button":"no"}. The name is spliced in unescaped, so pass
// plain words without quotes or backslashes.
std::string Answer(const char* button) { return std::string(R"({"do":"answer","button":")") + button + "\"}"; }

// Abort/Retry/Ignore and Yes/No boxes stay open on Escape and on close, so those rows need a
// second step and expect its id. A lone OK button answers IDOK to all three ways. MB_DEFBUTTON3
// moves Enter from Yes to the third button, hence IDCANCEL.
INSTANTIATE_TEST_SUITE_P(
    Table, BoxKeys,
    ::testing::Values(
        KeyCase{"OkEnter", MB_OK, {kEnter}, IDOK}, KeyCase{"OkEscape", MB_OK, {kEscape}, IDOK},
        KeyCase{"OkClose", MB_OK, {kClose}, IDOK}, KeyCase{"OkCancelEnter", MB_OKCANCEL, {kEnter}, IDOK},
        KeyCase{"OkCancelEscape", MB_OKCANCEL, {kEscape}, IDCANCEL},
        KeyCase{"OkCancelClose", MB_OKCANCEL, {kClose}, IDCANCEL},
        KeyCase{"AbortRetryIgnoreEnter", MB_ABORTRETRYIGNORE, {kEnter}, IDABORT},
        KeyCase{"AbortRetryIgnoreEscape", MB_ABORTRETRYIGNORE, {kEscape, Answer("ignore")}, IDIGNORE},
        KeyCase{"AbortRetryIgnoreClose", MB_ABORTRETRYIGNORE, {kClose, Answer("retry")}, IDRETRY},
        KeyCase{"YesNoCancelEnter", MB_YESNOCANCEL, {kEnter}, IDYES},
        KeyCase{"YesNoCancelEscape", MB_YESNOCANCEL, {kEscape}, IDCANCEL},
        KeyCase{"YesNoCancelThirdDefault", MB_YESNOCANCEL | MB_DEFBUTTON3, {kEnter}, IDCANCEL},
        KeyCase{"YesNoEnter", MB_YESNO, {kEnter}, IDYES},
        KeyCase{"YesNoSecondDefault", MB_YESNO | MB_DEFBUTTON2, {kEnter}, IDNO},
        KeyCase{"YesNoEscape", MB_YESNO, {kEscape, Answer("no")}, IDNO},
        KeyCase{"YesNoClose", MB_YESNO, {kClose, Answer("yes")}, IDYES},
        KeyCase{"RetryCancelEnter", MB_RETRYCANCEL, {kEnter}, IDRETRY},
        KeyCase{"RetryCancelClose", MB_RETRYCANCEL, {kClose}, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Boxes, ABoxWithoutThatButtonCannotBeAnsweredWithIt) {
  plat::test::Script({Answer("cancel")});
  EXPECT_EXIT(AfxMessageBox("text", MB_YESNO), ::testing::ExitedWithCode(3), "no such button");
}

// The box's geometry, looked at from a timer while it is open.
struct Geometry {
  RECT box{}, icon{}, text{};
  // In the order of the box's children; the layout test expects index 0 to be the left button.
  std::vector<RECT> buttons;
  HWND owner = nullptr;
};
// Global because a timer procedure gets no pointer from whoever set the timer. Reset it before
// each use, as Measure appends to buttons.
Geometry g_geometry;

// Kills its timer first so that it runs once; another tick with the box still open would add the
// buttons again. The box is measured in screen coordinates, its children as stored, relative to
// the client area.
void CALLBACK Measure(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(hwnd, id);
  for (auto& [key, w] : plat::ui::TheModel().windows) {
    if (w->builtin != plat::ui::Builtin::MessageBox) continue;
    g_geometry.box = plat::ui::ScreenRect(*w);
    g_geometry.owner = w->owner;
    for (HWND child : w->children) {
      plat::ui::Window* c = plat::ui::Peek(child);
      // Buttons are picked out first because the low style bits mean something else for them than
      // for a static control.
      if (c->builtin == plat::ui::Builtin::Button) g_geometry.buttons.push_back(c->rect);
      else if ((c->style & SS_TYPEMASK) == SS_ICON) g_geometry.icon = c->rect;
      else g_geometry.text = c->rect;
    }
  }
}

bool Same(const RECT& r, int x, int y, int w, int h) {
  return r.left == x && r.top == y && r.right - r.left == w && r.bottom - r.top == h;
}

TEST_F(Boxes, LayoutFollowsTextIconAndButtonsCentredOnTheOwner) {
  auto* frame = new CFrameWnd;
  app.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  // A fixed place and size make the centred position computable: left 100 + 107 = 207, top 50 + 91
  // = 141, as 183 / 2 drops its half.
  frame->SetWindowPos(nullptr, 100, 50, 400, 300, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  g_geometry = Geometry{};
  ::SetTimer(frame->m_hWnd, 1, 10, &Measure);
  // The wait lets the 10 ms timer fire while the box is open; the answer that follows would
  // otherwise close it unmeasured.
  plat::test::Script({R"({"do":"wait","ms":10})", Answer("no")});
  EXPECT_EQ(AfxMessageBox("ab\ncdef表", MB_YESNO | MB_ICONEXCLAMATION), IDNO);

  EXPECT_EQ(g_geometry.owner, frame->m_hWnd);
  EXPECT_TRUE(Same(g_geometry.icon, 12, 12, 32, 32));
  // Two lines, the longer 4 narrow and 1 wide character: 36 px.
  EXPECT_TRUE(Same(g_geometry.text, 56, 12, 36, 24));
  // Buttons 12 px below the icon (lower than the text), centred in max(56 + 36 + 12, 156 + 24).
  ASSERT_EQ(g_geometry.buttons.size(), 2u);
  // Two 75 px buttons with 6 px between them make 156, so the client is 156 + 24 = 180 wide, more
  // than the 104 that icon and text need. The second button starts at 12 + 75 + 6 = 93.
  EXPECT_TRUE(Same(g_geometry.buttons[0], 12, 56, 75, 23));
  EXPECT_TRUE(Same(g_geometry.buttons[1], 93, 56, 75, 23));
  // Client 180 x 91 in a dialog frame with a caption, centred on the frame.
  EXPECT_TRUE(Same(g_geometry.box, 100 + (400 - 186) / 2, 50 + (300 - 117) / 2, 186, 117));
  EXPECT_TRUE(frame->IsWindowEnabled());
}

TEST_F(Boxes, TextWiderThanTheButtonsSetsTheWidth) {
  auto* frame = new CFrameWnd;
  app.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  frame->ShowWindow(SW_SHOW);
  g_geometry = Geometry{};
  ::SetTimer(frame->m_hWnd, 1, 10, &Measure);
  plat::test::Script({R"({"do":"wait","ms":10})", Answer("ok")});
  const std::string text(40, 'x');  // 240 px
  EXPECT_EQ(AfxMessageBox(text.c_str(), MB_OK), IDOK);
  // The client is 12 + 240 + 12 = 264 wide here, and the single button starts at 189 / 2 = 94.
  EXPECT_TRUE(Same(g_geometry.text, 12, 12, 240, 12));
  ASSERT_EQ(g_geometry.buttons.size(), 1u);
  // Client 264 wide: the button centred; 12 px under the text.
  EXPECT_TRUE(Same(g_geometry.buttons[0], (264 - 75) / 2, 36, 75, 23));
  EXPECT_EQ(g_geometry.box.right - g_geometry.box.left, 264 + 6);
  EXPECT_EQ(g_geometry.box.bottom - g_geometry.box.top, 36 + 23 + 12 + 26);
}

TEST_F(Boxes, TraceNamesTheStringIdAndTheOwner) {
  auto* frame = new CFrameWnd;
  app.m_pMainWnd = frame;
  ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  frame->ShowWindow(SW_SHOW);
  plat::test::Script({Answer("yes"), Answer("ok")});
  EXPECT_EQ(AfxMessageBox(12000, MB_YESNO | MB_ICONEXCLAMATION), IDYES);
  EXPECT_EQ(::MessageBoxA(nullptr, "plain", "Caption", MB_OK | MB_ICONSTOP), IDOK);
  auto boxes = plat::test::TraceOf("msgbox");
  ASSERT_EQ(boxes.size(), 2u);
  // Dumped text of an ordered object is compared, so the order of members counts too. The line's
  // own seq is copied into the expected value and so is not checked. 0x34 is MB_YESNO (4) with
  // MB_ICONEXCLAMATION (0x30).
  EXPECT_EQ(boxes[0].dump(), nlohmann::ordered_json({{"seq", boxes[0]["seq"]}, {"t", 0}, {"ev", "msgbox"},
                                                     {"w", "msgbox"}, {"owner", "main"}, {"caption", "App"},
                                                     {"text", "Cancel?"}, {"type", "0x34"}, {"id", 12000},
                                                     {"buttons", {"yes", "no"}}})
                                 .dump());
  EXPECT_EQ(boxes[1]["caption"], "Caption");
  EXPECT_EQ(boxes[1]["type"], "0x10");
  EXPECT_TRUE(boxes[1]["id"].is_null());
}

TEST_F(Boxes, QuitTakenByTheBoxAnswersZeroAndIsPostedAgain) {
  // Posted before the box opens, so the box's loop meets the quit and no script is needed. Unless
  // the box posts it again, an outer loop would never learn of code 3.
  PostQuitMessage(3);
  EXPECT_EQ(AfxMessageBox("x", MB_OK), 0);
  int code = 0;
  EXPECT_TRUE(plat::ui::QuitPending(&code));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(plat::test::TraceOf("close").at(0)["by"], "quit");
}

}  // namespace
