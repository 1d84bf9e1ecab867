// The worker's result (0x8201): the message the user reads, the recorded result and the finish page
// that follows; also whole runs with the real worker up to its result.
#include "wizard/install_ids.h"
#include "wizard/install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

// Checks how the install page turns the worker's finish message into a box, a recorded result and
// a next page. The table tests enter the page with a test worker and post WM_CHECKER_FINISHED
// themselves, so a row sets kind, code and detail directly. The worker runs keep the real worker
// and choose only what the fetch returns. Both then read the box text, the values from
// GetInstallError and the template of the current page. The answer to an expected box is scripted
// before messages are pumped, because the box opens while they are handled.
struct ResultCase {
  const char* name;
  WORD kind;
  int code;
  LONG detail;
  bool box;
  std::string text;
  UINT page;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class InstallPageResult : public InstallPageTest, public ::testing::WithParamInterface<ResultCase> {
 protected:
  void PostResult(WORD kind, int code, LONG detail) {
    // MAKEWPARAM keeps 16 bits for each half, so -296 travels as 0xFED8. The recorded code can
    // equal -296 again only if the receiver reads that word as signed. The detail has the LPARAM
    // to itself and is not cut.
    const WPARAM words = MAKEWPARAM(kind, static_cast<WORD>(code));
    ASSERT_TRUE(::PostMessageA(PageHwnd(), WM_CHECKER_FINISHED, words, static_cast<LPARAM>(detail)));
  }
  std::string ErrorPageText() { return Text(::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), 1035)); }
};

TEST_P(InstallPageResult, ResultChoosesMessageAndPage) {
  const ResultCase& c = GetParam();
  EnterWithTestWorker();
  if (c.box) plat::test::Script({R"({"do":"answer","button":"ok"})"});
  PostResult(c.kind, c.code, c.detail);
  PumpUntilIdle();

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
  if (c.box) {
    EXPECT_EQ(boxes[0]["text"], c.text);
    EXPECT_EQ(boxes[0]["type"], "0x30");
  }
  // Starting at -1 shows that a zero read back was written by GetInstallError and not left over.
  LONG kind = -1, code = -1, detail = -1;
  Wizard().GetInstallError(kind, code, detail);
  EXPECT_EQ(kind, c.kind);
  // A success records zeros whatever was posted: the first row sends code 12 and expects 0.
  EXPECT_EQ(code, c.kind == 0 ? 0 : c.code);
  EXPECT_EQ(detail, c.kind == 0 ? 0 : c.detail);
  EXPECT_EQ(CurrentTemplate(), c.page);
  if (c.page == 135) {
    EXPECT_EQ(ErrorPageText(), c.text);
  }

  // The worker is gone and its queue is no longer looked at.
  EXPECT_EQ(Page().GetChecker(), nullptr);
  // KillTimer serves as a probe here: it returns FALSE when the window has no timer with that id.
  EXPECT_FALSE(::KillTimer(PageHwnd(), IDT_CHECKER_QUEUE));
}

// The rows put their numbers into the text differently: code -296 with detail -1 shows (-1), -293
// with 404 shows (-293:404), and kind 2 with detail 7 shows (7).
const std::string kDownloadFailed =
    "ファイルのダウンロードが正常に行われなかったため、これ以上続けられません(-1)。\n"
    "Windowsを再起動してから、もう一度やり直してみてください";
const std::string kServerError =
    "ファイルのダウンロードが正常に行われなかったため、これ以上続けられません(-293:404)。\n"
    "通信環境をご確認の上、しばらくしてからもう一度やり直してみてください";
const std::string kConnectFailed = "サーバとの接続に失敗しました(7)。しばらくしてからもう一度やり直してみてください";

// An empty text with box set to true means that the box still appears, but blank, and that the
// error page follows with a blank text too.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallPageResult,
    ::testing::Values(ResultCase{"SuccessGoesToThePortalPage", 0, 12, 0, false, "", 143},
                      ResultCase{"NegativeCodeAndDetail", 1, -296, -1, true, kDownloadFailed, 135},
                      ResultCase{"CodeAndHttpStatus", 1, -293, 404, true, kServerError, 135},
                      ResultCase{"ConnectionAttemptFailed", 2, 0, 7, true, kConnectFailed, 135},
                      ResultCase{"CodeWithoutText", 1, -199, 5, true, "", 135},
                      ResultCase{"UnknownKind", 3, -5, 1, true, "", 135}),
    [](const auto& info) { return std::string(info.param.name); });

// The start-after-install flag of the options page leads to the start page instead.
TEST_F(InstallPageTest, StartAfterInstallLeadsToTheStartPage) {
  UseFetch(nullptr);
  UseRuns(nullptr);
  Click(1003);
  Click(1003);
  ASSERT_EQ(CurrentTemplate(), 131u);
  ::SendMessage(::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), 1017), BM_SETCHECK, BST_CHECKED, 0);
  Click(1003);
  ASSERT_EQ(CurrentTemplate(), 132u);
  // The page was reached by clicking through the wizard, so that the flag could be set on the way;
  // its worker is therefore swapped here, before the result is posted by hand.
  CInstallPageTestAccess::ReplaceWorker(Page());
  ASSERT_TRUE(::PostMessageA(PageHwnd(), WM_CHECKER_FINISHED, MAKEWPARAM(0, 3), 0));
  PumpUntilIdle();
  EXPECT_EQ(CurrentTemplate(), 134u);
  EXPECT_TRUE(Boxes().empty());
}

// Whole runs with the real worker: the fetch's answer becomes the worker's result, which the page
// shows and records.
struct WorkerRunCase {
  const char* name;
  int fetchAnswer;
  LONG kind, code;
  std::string text;
};

void PrintTo(const WorkerRunCase& c, std::ostream* os) { *os << c.name; }

class InstallPageWorkerRun : public InstallPageTest, public ::testing::WithParamInterface<WorkerRunCase> {};

TEST_P(InstallPageWorkerRun, FetchAnswerEndsOnTheErrorPage) {
  const WorkerRunCase& c = GetParam();
  UseFetch([&](CInstallPage&) { return c.fetchAnswer; });
  UseRuns(nullptr);
  // The real worker reports in its own time, so the script waits for the box before it answers.
  plat::test::Script({R"({"do":"until","match":{"ev":"msgbox"}})", R"({"do":"answer","button":"ok"})"});
  ASSERT_TRUE(Wizard().SetActivePage(kInstallIndex));
  ASSERT_TRUE(PumpUntil([&] { return CurrentTemplate() == 135u; }));

  EXPECT_EQ(log.fetches, 1);
  EXPECT_EQ(log.downloads, 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0]["text"], c.text);
  LONG kind = -1, code = -1, detail = -1;
  Wizard().GetInstallError(kind, code, detail);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(detail, 0);
  EXPECT_EQ(Text(::GetDlgItem(Wizard().GetCurrentPage()->GetSafeHwnd(), 1035)), c.text);
}

// The fetch's answer is not always recorded as it stands: -187 and -180 become kind 1 with the
// same code, while -199 becomes kind 2 with code 0, and its text shows detail 0.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallPageWorkerRun,
    ::testing::Values(WorkerRunCase{"DownloadOfTheFileInformationFailed", -187, 1, -187, "ファイル情報の取得に失敗しました。"},
                      WorkerRunCase{"ConnectCallFailed", -199, 2, 0,
                                    "サーバとの接続に失敗しました(0)。しばらくしてからもう一度やり直してみてください"},
                      WorkerRunCase{"NoGameFolder", -180, 1, -180,
                                    "スターターが正しくインストールされていません。\n再インストールを行ない、もう一度やり直してみてください"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
