// The install page as a page of the wizard: its set-up, its start with the failures of the start,
// its answers to the wizard and the end of its window.
#include "platform/test/faults.h"
#include "wizard/install_ids.h"
#include "wizard/install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

TEST_F(InstallPageTest, SetUpShowsTheThreeStepsAndTurnsEveryButtonOff) {
  EnterWithTestWorker();
  EXPECT_EQ(CurrentTemplate(), 132u);
  EXPECT_EQ(PaneTitle(), "インストール");
  EXPECT_EQ(PaneSubtitle(), "インストールが終わるまで、しばらくお待ちください");
  EXPECT_EQ(ItemText(1019), "・ファイル情報の取得");
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルチェック");
  EXPECT_EQ(ItemText(1021), "・インストール");
  EXPECT_EQ(ItemText(1029), "インストールファイル：");
  for (int id : {1019, 1020, 1021}) EXPECT_EQ(LastCtl(id)["bold"], false) << id;
  EXPECT_EQ(LastCtl(1029)["en"], false);
  EXPECT_EQ(LastCtl(1018)["range"], nlohmann::ordered_json::array({0, 100}));
  for (int id : {1002, 1003, 1006, 2}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Visible(1003));
  EXPECT_FALSE(frame->SendMessage(WM_QUERYENDSESSION, 0, 0));
  EXPECT_EQ(Page().OnWizardBack(), 0);
  EXPECT_EQ(Page().OnWizardNext(), 0);
}

// The worker gets the page's window for its result and starts at once; its first notification
// reaches the fetch.
TEST_F(InstallPageTest, StartRunsTheWorkerWhoseFirstRecordReachesTheFetch) {
  bool sawBusyLine = false;
  UseFetch([&](CInstallPage& page) {
    sawBusyLine = ::IsWindowVisible(page.GetSafeHwnd()) != FALSE;
    return -187;
  });
  UseRuns(nullptr);
  plat::test::Script({R"({"do":"until","match":{"ev":"msgbox"}})", R"({"do":"answer","button":"ok"})"});
  ASSERT_TRUE(Wizard().SetActivePage(kInstallIndex));
  ASSERT_TRUE(PumpUntil([&] { return log.fetches == 1; }));
  EXPECT_TRUE(sawBusyLine);
  ASSERT_TRUE(PumpUntil([&] { return CurrentTemplate() == 135u; }));
}

struct StartFailure {
  const char* name;
  const char* point;
  UINT message;
  std::string text;
};

void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class InstallPageStartFailure : public InstallPageTest, public ::testing::WithParamInterface<StartFailure> {};

// Without a worker the page shows the start's own message and goes to the error page with no text.
TEST_P(InstallPageStartFailure, EndsOnTheErrorPageWithTheStartsMessage) {
  const StartFailure& c = GetParam();
  UseFetch(nullptr);
  UseRuns(nullptr);
  plat::test::Fail(c.point, plat::test::FaultCalls(c.point) + 1);
  plat::test::Script({R"({"do":"answer","button":"ok"})"});
  ASSERT_TRUE(Wizard().SetActivePage(kInstallIndex));
  PumpUntilIdle();

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["id"], c.message);
  EXPECT_EQ(boxes[0]["text"], c.text);
  EXPECT_EQ(boxes[0]["type"], "0x30");
  EXPECT_EQ(CurrentTemplate(), 135u);
  EXPECT_EQ(Text(::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), 1035)), "");
  LONG kind = -1, code = -1, detail = -1;
  Wizard().GetInstallError(kind, code, detail);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(detail, 0);
  EXPECT_EQ(Page().GetChecker(), nullptr);
  EXPECT_FALSE(::KillTimer(PageHwnd(), IDT_CHECKER_QUEUE));
  EXPECT_EQ(log.fetches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallPageStartFailure,
    ::testing::Values(
        StartFailure{"NoMemoryForTheWorker", "new", 10200,
                     "メモリ不足のため、インストールを開始できません。\n他のアプリケーションを終了してから、再度試してください"},
        StartFailure{"WorkerThreadDoesNotStart", "AfxBeginThread", 10201,
                     "致命的なエラーが発生したため、インストールを開始できません\nWindowsを再起動してから、もう一度やり直してみてください"}),
    [](const auto& info) { return std::string(info.param.name); });

// The login connection is closed with the window only while the connection library is started.
class InstallPageWindowEnd : public InstallPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(InstallPageWindowEnd, ClosesTheLoginConnectionOnlyOfAStartedLibrary) {
  EnterWithTestWorker();
  log.libraryStarted = GetParam();
  frame->DestroyWindow();
  frame = nullptr;
  EXPECT_EQ(log.closes, GetParam() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Library, InstallPageWindowEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Started") : std::string("NotStarted"); });

}  // namespace
