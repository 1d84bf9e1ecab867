// Dialog 138 as the download runs ask it: its face, each way of answering, and the Retry it gives
// by itself after more than 60 whole seconds.
#include <string>
#include <vector>

#include "install_flow_fixture.h"
#include "wizard/download_runner.h"
#include "wizard/retry_cancel_dialog.h"

namespace {

using nlohmann::ordered_json;

// Asks the retry question with scripted input and checks both the value returned to the caller and
// the trace lines of window 138. The script is queued first, because the call is modal and returns
// only after the dialog has closed. The time tests use scripted waits and the platform's clock,
// which lets them pin the automatic answer to the millisecond.
const char kQuestion[] = "ファイルのダウンロード先に接続できませんでした(6:404)。ダウンロードをやり直しますか？";

class RetryDialog : public WizardTest {
 protected:
  BOOL Ask(const std::vector<std::string>& script) {
    plat::test::Script(script);
    return CDownloadRunner::AskRetry(kQuestion);
  }
  static ordered_json LastClose() {
    auto closes = flowtest::Lines("close", {{"w", "138"}});
    // Without a close line this gives a null value, so the caller's comparison fails instead of
    // back() being called on an empty list.
    return closes.empty() ? ordered_json() : closes.back();
  }
};

TEST_F(RetryDialog, ShowsTheQuestionUnderTheApplicationsName) {
  EXPECT_TRUE(Ask({R"({"do":"click","id":4})"}));
  auto shows = flowtest::Lines("show", {{"w", "138"}});
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0]["title"], "カルデナ Online HD インストーラー Ver.1.5");
  auto message = flowtest::Lines("ctl", {{"w", "138"}, {"id", 1026}});
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(message.back()["text"], kQuestion);
  EXPECT_EQ(flowtest::Lines("ctl", {{"w", "138"}, {"id", 4}, {"text", "再試行"}}).size(), 1u);
  EXPECT_EQ(flowtest::Lines("ctl", {{"w", "138"}, {"id", 2}, {"text", "キャンセル"}}).size(), 1u);
  // The owner is usable again afterwards.
  EXPECT_TRUE(::IsWindowEnabled(frame->GetSafeHwnd()));
}

// Reads what the set-up put into the dialog (the trace names resource icons only).
class ProbedRetryDialog : public CRetryCancelDialog {
 public:
  using CRetryCancelDialog::CRetryCancelDialog;
  HICON icon = nullptr;

 protected:
  BOOL OnInitDialog() override {
    const BOOL result = CRetryCancelDialog::OnInitDialog();
    // The icon is read during set-up, after the base class has placed it, because the control no
    // longer exists once DoModal returns.
    icon = reinterpret_cast<HICON>(GetDlgItem(1027)->SendMessage(STM_GETICON));
    return result;
  }
};

TEST_F(RetryDialog, ShowsTheSystemsWarningIcon) {
  plat::test::Script({R"({"do":"click","id":2})"});
  ProbedRetryDialog dialog(kQuestion);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // LoadIcon with a null instance returns a shared system icon, so comparing the handles is
  // enough.
  EXPECT_EQ(dialog.icon, ::LoadIcon(nullptr, IDI_WARNING));
}

struct AnswerCase {
  const char* name;
  std::string step;
  BOOL retry;
};

class RetryDialogAnswer : public RetryDialog, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(RetryDialogAnswer, EndsTheQuestion) {
  const AnswerCase& c = GetParam();
  EXPECT_EQ(Ask({c.step}), c.retry);
  EXPECT_EQ(LastClose()["result"], c.retry ? "retry" : "cancel");
}

// Enter counts as Retry, while Escape and the close button count as Cancel.
INSTANTIATE_TEST_SUITE_P(
    Ways, RetryDialogAnswer,
    ::testing::Values(AnswerCase{"RetryButton", R"({"do":"click","id":4})", TRUE},
                      AnswerCase{"CancelButton", R"({"do":"click","id":2})", FALSE},
                      AnswerCase{"Enter", R"({"do":"key","key":"enter"})", TRUE},
                      AnswerCase{"Escape", R"({"do":"key","key":"escape"})", FALSE},
                      AnswerCase{"CloseButton", R"({"do":"close","w":"138"})", FALSE}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(RetryDialog, IsStillOpenAfterSixtyWholeSeconds) {
  // 60999 ms are still 60 whole seconds, which is not more than 60, so the click finds the dialog
  // open.
  EXPECT_FALSE(Ask({R"({"do":"wait","ms":60999})", R"({"do":"click","id":2})"}));
  // Shows that the scripted click ended the dialog and not its own timeout.
  EXPECT_EQ(LastClose()["by"], "script");
}

TEST_F(RetryDialog, AnswersRetryByItselfOnceSixtyOneSecondsHavePassed) {
  const auto before = plat::clock::Now();
  // The wait is far longer than the limit, so the dialog has to close by itself in the middle of
  // it.
  EXPECT_TRUE(Ask({R"({"do":"wait","ms":120000})"}));
  const ordered_json close = LastClose();
  EXPECT_EQ(close["result"], "retry");
  // 61000 ms is the first moment with 61 whole seconds, so closing a second earlier or later
  // fails.
  EXPECT_EQ(close["t"].get<uint64_t>() - before, 61000u);
}

TEST_F(RetryDialog, TheStringFormAsksTheLoadedString) {
  plat::test::Script({R"({"do":"click","id":2})"});
  EXPECT_FALSE(CDownloadRunner::AskRetry(11107u));
  auto message = flowtest::Lines("ctl", {{"w", "138"}, {"id", 1026}});
  ASSERT_FALSE(message.empty());
  // The string is shown as loaded, with %d:%d unfilled. A caller that has numbers to show must
  // format the text first and pass it to the text form.
  EXPECT_EQ(message.back()["text"], "ファイルの更新中にエラーが発生しました(%d:%d)。\n再試行しますか？");
}

}  // namespace
