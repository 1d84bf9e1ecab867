// The trace presenter's lines at paint points: what a person would see when the screen is next
// drawn, in creation order, each window in full when it becomes visible.
#include <gtest/gtest.h>

#include "platform/framework.h"
#include "platform/present/trace_presenter.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"

namespace {

using json = nlohmann::ordered_json;
using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DialogItem kRowItems[] = {
    {1003, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, "次へ(&>)", 60, 7, 50, 14, 0},
};
// The check box lacks WS_VISIBLE, so no expected line mentions it even while the page is shown.
// The static with id -1 is the one whose line carries an additional "n" member.
constexpr DialogItem kPageItems[] = {
    {static_cast<UINT>(-1), ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "intro", 7, 7, 100, 8, 0},
    {1016, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "", 7, 20, 100, 8, 0},
    {1018, ControlClass::Progress, WS_CHILD | WS_VISIBLE, 0, "", 7, 40, 100, 10, 0},
    {1017, ControlClass::Button, WS_CHILD | BS_AUTOCHECKBOX, 0, "hidden check", 7, 60, 100, 10, 0},
};
// The row is created visible and the page is not, so the page stays out of the trace until a test
// shows it. Sizes become pixels at one and a half per unit, halves rounded up: 171 by 100 gives
// 257 by 150.
constexpr DialogTemplate kDialogs[] = {
    {102, WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 171, 100, kRowItems},
    {131, WS_CHILD | DS_CONTROL | DS_SETFONT, 0, "", "Face", 9, 0, 0, 150, 70, kPageItems},
};
constexpr plat::res::StringEntry kStrings[] = {{57344, "App"}};
const plat::res::ResourceSet kSet{kStrings, kDialogs, {}};

class App : public CWinApp {};

class Trace : public plat::test::UiFixture {
 protected:
  // The resources must be in place before the name, the frame and the dialogs are loaded from
  // them. The page is a child of the row, not of the frame, which gives it the path main/102/131.
  // Pumping at the end writes the first lines, so a later mark leaves them out.
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
    app.SetAppNameFromResources();
    frame = new CFrameWnd;
    app.m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
    ASSERT_TRUE(row.Create(102, frame));
    ASSERT_TRUE(page.Create(131, &row));
    frame->ShowWindow(SW_SHOW);
    PumpUntilIdle();
  }
  // The lines written since the mark, without seq and t.
  std::vector<std::string> Since(std::size_t mark) {
    std::vector<std::string> out;
    auto lines = plat::test::Trace();
    for (std::size_t i = mark; i < lines.size(); ++i) {
      json line = lines[i];
      // The sequence number and the time would differ from one place or run to the next. The
      // ordered JSON type keeps the remaining members in the order they were written, so a whole
      // line can be compared as a string.
      line.erase("seq");
      line.erase("t");
      out.push_back(line.dump());
    }
    return out;
  }
  // The number of lines so far is also the index of the next one, which is where Since starts
  // reading.
  std::size_t Mark() { return plat::test::Trace().size(); }
  HWND Item(int id) { return ::GetDlgItem(page.m_hWnd, id); }

  App app;
  CFrameWnd* frame = nullptr;
  CDialog row{102, nullptr};
  CDialog page{131, nullptr};
};

// SetUp has already shown the frame and pumped, so reading from 0 covers the whole start: the
// frame, the row and the row's button.
TEST_F(Trace, StartShowsEveryVisibleWindowInCreationOrder) {
  auto lines = Since(0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            R"({"ev":"show","w":"main","title":"","rect":[0,0,0,0],"state":"normal",)"
            R"("sysmenu":["restore","move","size","minimise","maximise","separator","close"]})");
  EXPECT_EQ(lines[1], R"({"ev":"show","w":"main/102","title":"","rect":[0,0,257,150],"state":"normal"})");
  // The caption contains a parenthesis followed by a quote, which would end a plain raw string,
  // hence the j delimiter. The button at 60, 7 sized 50 by 14 units comes out as 90, 11, 75, 21
  // pixels.
  EXPECT_EQ(lines[2], R"j({"ev":"ctl","w":"main/102","id":1003,"kind":"button","text":"次へ(&>)",)j"
                      R"("en":true,"vis":true,"bold":false,"rect":[90,11,75,21]})");
}

TEST_F(Trace, APageShownHiddenAndShownAgainIsReportedInFullEachTime) {
  const std::string path = "main/102/131";
  const std::vector<std::string> full = {
      R"({"ev":"show","w":")" + path + R"(","title":"","rect":[0,0,225,105],"state":"normal"})",
      R"({"ev":"ctl","w":")" + path + R"(","id":-1,"n":0,"kind":"static","text":"intro","en":true,"vis":true,"bold":false,"rect":[11,11,150,12]})",
      R"({"ev":"ctl","w":")" + path + R"(","id":1016,"kind":"static","text":"","en":true,"vis":true,"bold":false,"rect":[11,30,150,12]})",
      R"({"ev":"ctl","w":")" + path + R"(","id":1018,"kind":"progress","text":"","en":true,"vis":true,"range":[0,100],"pos":0,"rect":[11,60,150,15]})",
  };
  // The second round matters most: nothing on the page has changed since the first, so full lines
  // appear only if hiding makes the presenter forget what it had reported. Hiding writes one line
  // for the page and none for its controls.
  for (int round = 0; round < 2; ++round) {
    std::size_t mark = Mark();
    page.ShowWindow(SW_SHOW);
    PumpUntilIdle();
    EXPECT_EQ(Since(mark), full) << "round " << round;
    mark = Mark();
    page.ShowWindow(SW_HIDE);
    PumpUntilIdle();
    EXPECT_EQ(Since(mark), std::vector<std::string>{R"({"ev":"hide","w":")" + path + R"("})"});
  }
}

TEST_F(Trace, AControlChangedTwiceBetweenPaintPointsShowsOnce) {
  page.ShowWindow(SW_SHOW);
  PumpUntilIdle();
  std::size_t mark = Mark();
  ::SetWindowTextA(Item(1016), "first");
  ::SetWindowTextA(Item(1016), "second");
  ::SendMessageA(Item(1018), PBM_SETPOS, 30, 0);
  ::SendMessageA(Item(1018), PBM_SETPOS, 40, 0);
  // A hidden control changes nothing a person sees.
  ::SetWindowTextA(Item(1017), "still hidden");
  PumpUntilIdle();
  auto lines = Since(mark);
  // Four changes to two visible controls leave two lines, the static first because it was created
  // first. Each holds only the last value, so "first" and 30 never appear.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(R"("id":1016,"kind":"static","text":"second")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("pos":40)"), std::string::npos) << lines[1];
  // Nothing changed: nothing written.
  mark = Mark();
  ::SetWindowTextA(Item(1016), "second");
  PumpUntilIdle();
  EXPECT_TRUE(Since(mark).empty());
}

TEST_F(Trace, ABoxLineFollowsThatOfTheControlChangedJustBeforeItOpened) {
  page.ShowWindow(SW_SHOW);
  PumpUntilIdle();
  std::size_t mark = Mark();
  ::SetWindowTextA(Item(1016), "before the box");
  // Set up before the box opens, because AfxMessageBox does not return until the box has been
  // answered.
  plat::test::Script({R"({"do":"answer","button":"ok"})"});
  // There is no pump between the text change and this call, so opening the box must itself bring
  // out the pending line ahead of its own.
  AfxMessageBox("box", MB_OK);
  auto lines = Since(mark);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(lines[0].find(R"("text":"before the box")"), std::string::npos) << lines[0];
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test.
  EXPECT_EQ(lines[1].rfind(R"({"ev":"msgbox")", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], R"({"ev":"script","n":1,"do":"answer","ok":true})");
  EXPECT_EQ(lines[3], R"({"ev":"close","w":"msgbox","result":"ok","by":"script"})");
  // The frame was disabled and enabled again behind the box: no new show line for it.
  for (const std::string& line : lines) EXPECT_EQ(line.find(R"("w":"main","title")"), std::string::npos);
}

TEST_F(Trace, DestroyingTheMainWindowHidesItOnce) {
  page.ShowWindow(SW_SHOW);
  PumpUntilIdle();
  std::size_t mark = Mark();
  frame->DestroyWindow();
  PumpUntilIdle();
  // The row and the visible page go down with the frame but get no hide lines of their own.
  EXPECT_EQ(Since(mark), std::vector<std::string>{R"({"ev":"hide","w":"main"})"});
}

TEST_F(Trace, MovingAWindowReportsItsNewRectangle) {
  std::size_t mark = Mark();
  // SWP_NOSIZE makes the two zeros after the position count for nothing. The move and the
  // minimising fall between the same paint points, so they share one line, which keeps the moved
  // position.
  frame->SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(frame->m_hWnd, SW_MINIMIZE);
  PumpUntilIdle();
  auto lines = Since(mark);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("rect":[10,20,0,0],"state":"minimised")"), std::string::npos) << lines[0];
}

TEST(TracePresenter, LinesAreFlushedJsonWithSeqAndTimeFirst) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  plat::TracePresenter trace(out, false);
  trace.Write(json{{"ev", "exit"}, {"status", 0}});
  trace.Note(plat::ForegroundEvent{"msgbox"});
  trace.Note(plat::EndSessionEvent{"main", false});
  // Covers the special forms: no application becomes null, the flags become hexadecimal text, and
  // the single backslash of the path is escaped in the JSON.
  trace.Note(plat::ProcessEvent{std::nullopt, "C:\\x.bat", {"/bin/sh", "/x.bat"}, 0x44, false});
  // The same stream is now read after being written, which C allows only after a flush or a
  // repositioning such as this.
  std::rewind(out);
  char buffer[512];
  std::vector<std::string> lines;
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) lines.push_back(buffer);
  std::fclose(out);
  ASSERT_EQ(lines.size(), 4u);
  // The fixed start is 13 characters long and stops just before the time value, which cannot be
  // predicted. The rest of each line is therefore searched for separately.
  EXPECT_EQ(lines[0].substr(0, 13), R"({"seq":1,"t":)");
  EXPECT_NE(lines[0].find(R"("ev":"exit","status":0})"), std::string::npos);
  EXPECT_NE(lines[1].find(R"("ev":"foreground","w":"msgbox"})"), std::string::npos);
  EXPECT_NE(lines[2].find(R"("ev":"endsession","w":"main","answer":false})"), std::string::npos);
  EXPECT_NE(lines[3].find(R"("ev":"process","app":null,"cmd":"C:\\x.bat","argv":["/bin/sh","/x.bat"],)"
                          R"("flags":"0x44","run":false})"),
            std::string::npos)
      << lines[3];
}

}  // namespace
