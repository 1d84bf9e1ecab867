// The folder browser: modal on its owner's top-level window, opened at the selection its callback
// sets, answered by the script's browse step, keys, buttons and the close button.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/framework.h"
#include "platform/present/input.h"
#include "platform/test/drives.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DialogItem kRowItems[] = {
    {1003, ControlClass::Button, kPush, 0, "Next", 60, 7, 50, 14, 0},
};
constexpr DialogItem kPageItems[] = {
    {1001, ControlClass::Button, kPush, 0, "Browse", 166, 65, 50, 14, 0},
};
constexpr DialogTemplate kDialogs[] = {
    {102, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 171, 29, kRowItems},
    {130, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 239, 135, kPageItems},
};
const plat::res::ResourceSet kSet{{}, kDialogs, {}};

class App : public CWinApp {};

// What the browser's callback saw, and what it found while the browser was open.
struct CallbackLog {
  // The counter shows that the callback ran, and that it was initialized once per browser.
  int initialized = 0;
  LPARAM data = 0;
  std::string start;
  std::optional<std::string> clickBehind;  // a click on the row's Next while the browser is open
  // Starts as true so that a callback that never ran fails the test's check for false.
  bool ownerEnabled = true;
  HWND next = nullptr;
};
// Global because the browser takes a plain function pointer as its callback. SetUp resets it, so
// nothing carries over between tests.
CallbackLog g_log;

// Acts on the initialized message alone. It sets the starting folder, then tries the click behind
// the browser and reads the owner's state, both while the browser is still open and modal.
int CALLBACK Callback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    ++g_log.initialized;
    g_log.data = data;
    ::SendMessage(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(g_log.start.c_str()));
    g_log.clickBehind = plat::input::Click(g_log.next);
    g_log.ownerEnabled = ::IsWindowEnabled(AfxGetMainWnd()->m_hWnd) != FALSE;
  }
  return 0;
}

class Browser : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
    // Paths on G: lead into the temporary folder, so the tests can use fixed drive paths such as
    // G:\start.
    plat::test::SetDrive('G', root.path().string(), plat::DriveKind::Fixed);
    fs::create_directories(root.path() / "start");
    fs::create_directories(root.path() / "games" / "表");
    // Made with new because a frame deletes itself when its window is destroyed; no test may
    // delete it.
    frame = new CFrameWnd;
    app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
    ASSERT_TRUE(row.Create(102, frame));
    // The page is a child of the row, which is a child of the frame. A browser owned by the page
    // therefore has to look up through two parents to find the window to disable.
    ASSERT_TRUE(page.Create(130, &row));
    frame->ShowWindow(SW_SHOW);
    // The reset has to come before the fields are filled, and the handle of Next exists only once
    // the row has been created.
    g_log = CallbackLog{};
    g_log.start = "G:\\start";
    g_log.next = ::GetDlgItem(row.m_hWnd, 1003);
    PumpUntilIdle();
  }

  // Runs the browser owned by the page, as the folder page does.
  std::optional<std::string> Browse() {
    // The filler makes a display name that was not written stand out, and the terminator keeps the
    // buffer a valid string even then.
    std::memset(display, 'x', sizeof display);
    display[sizeof display - 1] = '\0';
    BROWSEINFOA info{};
    info.hwndOwner = page.m_hWnd;
    info.pszDisplayName = display;
    info.lpszTitle = "Choose";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
    info.lpfn = Callback;
    // An arbitrary value that must reach the callback unchanged as its data argument.
    info.lParam = 77;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    // A null list means the browser was cancelled; nullopt keeps that apart from an empty path.
    if (chosen == nullptr) return std::nullopt;
    char path[MAX_PATH];
    // EXPECT rather than ASSERT: a fatal assertion cannot be used in a function that returns a
    // value, and the list still has to be freed below.
    EXPECT_TRUE(SHGetPathFromIDListA(chosen, path));
    CoTaskMemFree(chosen);
    return std::string(path);
  }

  testsupport::TempDir root{"browse"};
  App app;
  CFrameWnd* frame = nullptr;
  CDialog row{102, nullptr};
  CDialog page{130, nullptr};
  char display[MAX_PATH];
};

struct AnswerCase {
  const char* name;
  std::vector<std::string> steps;
  // Holds nullopt where the answer cancels the browser.
  std::optional<std::string> chosen;
  const char* result;
};

class BrowserAnswers : public Browser, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BrowserAnswers, EachWayOfAnsweringGivesItsFolder) {
  // The steps must be queued first, because Browse does not return until one of them has closed
  // the browser.
  plat::test::Script(GetParam().steps);
  EXPECT_EQ(Browse(), GetParam().chosen);
  auto closes = plat::test::TraceOf("close");
  // Fatal, since the lines below index the first entry.
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0]["w"], "browse");
  EXPECT_EQ(closes[0]["result"], GetParam().result);
  EXPECT_EQ(closes[0]["by"], "script");
  EXPECT_TRUE(frame->IsWindowEnabled());
}

// A trailing backslash in a browse step is dropped from the result. Enter and the OK button (id 1)
// accept the folder the callback selected, G:\start, while Escape, the Cancel button (id 2) and
// the close button give no folder. The case names become parts of the test names, so they must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserAnswers,
    ::testing::Values(
        AnswerCase{"BrowseStep", {R"({"do":"browse","path":"G:\\games\\表\\"})"}, "G:\\games\\表", "ok"},
        AnswerCase{"BrowseCancel", {R"({"do":"browse","cancel":true})"}, std::nullopt, "cancel"},
        AnswerCase{"Enter", {R"({"do":"key","key":"enter"})"}, "G:\\start", "ok"},
        AnswerCase{"Escape", {R"({"do":"key","key":"escape"})"}, std::nullopt, "cancel"},
        AnswerCase{"OkButton", {R"({"do":"click","id":1})"}, "G:\\start", "ok"},
        AnswerCase{"CancelButton", {R"({"do":"click","id":2})"}, std::nullopt, "cancel"},
        AnswerCase{"CloseButton", {R"({"do":"close","w":"browse"})"}, std::nullopt, "cancel"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, OpensAtTheCallbacksSelectionWithTheOwnersButtonsUnclickable) {
  plat::test::Script({R"({"do":"browse","path":"G:\\games"})"});
  EXPECT_EQ(Browse(), "G:\\games");
  // The display name is the last part of the path, not the whole of it.
  EXPECT_STREQ(display, "games");
  EXPECT_EQ(g_log.initialized, 1);
  EXPECT_EQ(g_log.data, 77);
  EXPECT_FALSE(g_log.ownerEnabled);
  EXPECT_EQ(g_log.clickBehind, std::optional<std::string>("disabled"));

  auto shows = plat::test::TraceOf("show");
  ASSERT_FALSE(shows.empty());
  EXPECT_EQ(shows.back()["w"], "browse");
  // The loop overwrites its find, so the last traced state of the selection field counts. It still
  // shows the callback's folder, although the browse step answered with another one.
  std::optional<nlohmann::ordered_json> field;
  for (const auto& line : plat::test::TraceOf("ctl"))
    if (line["w"] == "browse" && line["id"] == plat::ui::kBrowserSelectionId) field = line;
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ((*field)["text"], "G:\\start");
}

TEST_F(Browser, SelectionThatIsNoFolderLeavesOkUnusable) {
  g_log.start = "G:\\missing";
  // Enter must not close the browser while the selection is no folder, so a second step is queued
  // to end it. Had Enter been accepted, the result below would be ok instead of cancel.
  plat::test::Script({R"({"do":"key","key":"enter"})", R"({"do":"browse","cancel":true})"});
  EXPECT_EQ(Browse(), std::nullopt);
  EXPECT_EQ(plat::test::TraceOf("close").at(0)["result"], "cancel");
}

TEST_F(Browser, BrowsingToAMissingFolderIsAScriptFailure) {
  plat::test::Script({R"({"do":"browse","path":"G:\\missing"})"});
  // The statement runs in a child process, so the exit with code 3 does not end the test program;
  // the text is matched against that process's error output.
  EXPECT_EXIT(Browse(), ::testing::ExitedWithCode(3), "no such folder");
}

TEST_F(Browser, BrowseStepWithoutABrowserIsAScriptFailure) {
  // Nothing opens a browser here: the pump itself takes the step and finds no window for it.
  plat::test::Script({R"({"do":"browse","path":"G:\\games"})"});
  EXPECT_EXIT(PumpUntilIdle(), ::testing::ExitedWithCode(3), "no folder browser is open");
}

TEST_F(Browser, QuitDuringTheBrowserCancelsAndIsPostedAgain) {
  PostQuitMessage(5);
  // The quit arrives before any script step: the browser ends as cancelled.
  EXPECT_EQ(Browse(), std::nullopt);
  int code = 0;
  // The browser's loop takes the quit message out of the queue, so it has to post it again with
  // the same code; otherwise an outer loop would never learn of it.
  EXPECT_TRUE(plat::ui::QuitPending(&code));
  EXPECT_EQ(code, 5);
  EXPECT_EQ(plat::test::TraceOf("close").at(0)["by"], "quit");
}

}  // namespace
