// What a finished download run comes to: the retry question of its result, the answer with and
// without Retry, and the download's code and detail for the answer of the runs.
#include <string>
#include <vector>

#include "install_flow_fixture.h"
#include "wizard/download_runner.h"

namespace {

// Checks the two steps between a finished run and the code of the download. AnswerRunResult turns
// a run's result into an answer, asking the retry question where the result has one, and
// CodeOfAnswer turns that answer into the code. Both hand the detail back through a reference and
// set it to 0 where it is not to be passed on. A run that ends with 6 and 404, for example, gives
// answer 7, and that gives code -292, still with 404.
struct RunResultCase {
  const char* name;
  int runResult;
  int runDetail;
  const char* question;  // null: none is asked
  int answer;            // without Retry
  int detail;
};

class RunOutcome : public WizardTest, public ::testing::WithParamInterface<RunResultCase> {};

TEST_P(RunOutcome, AsksItsQuestionAndAnswers) {
  const RunResultCase& c = GetParam();
  // None of the rows expects 55, so a detail that was left untouched would be noticed.
  int detail = 55;
  // Without a question the answer comes at once and the run's detail is dropped, whatever it was.
  // No script is set, and the retry dialog must not appear.
  if (c.question == nullptr) {
    EXPECT_EQ(CDownloadRunner::AnswerRunResult(c.runResult, c.runDetail, detail), c.answer);
    EXPECT_EQ(detail, 0);
    EXPECT_TRUE(flowtest::Lines("show", {{"w", "138"}}).empty());
    return;
  }
  // One click for each of the two calls below, in their order: 2 declines, 4 chooses Retry.
  plat::test::Script({R"({"do":"click","id":2})", R"({"do":"click","id":4})"});
  EXPECT_EQ(CDownloadRunner::AnswerRunResult(c.runResult, c.runDetail, detail), c.answer);
  EXPECT_EQ(detail, c.detail);
  // Set again, so that the 0 after Retry is known to come from the second call.
  detail = 55;
  EXPECT_EQ(CDownloadRunner::AnswerRunResult(c.runResult, c.runDetail, detail), CDownloadRunner::ANSWER_RETRY);
  EXPECT_EQ(detail, 0);
  EXPECT_EQ(flowtest::RetryQuestions(), (std::vector<std::string>{c.question, c.question}));
}

// The number in each name is the run's result, and the brackets show result and detail. The
// wording depends on the result: 5, 6, 9 and 11 speak of the connection, 7, 8 and 10 of the
// download, 12 to 14 of the file update.
const char k5[] = "ファイルのダウンロード先に接続できませんでした(5:12005)。ダウンロードをやり直しますか？";
const char k6[] = "ファイルのダウンロード先に接続できませんでした(6:404)。ダウンロードをやり直しますか？";
const char k9[] = "ファイルのダウンロード先に接続できませんでした(9:0)。ダウンロードをやり直しますか？";
const char k11[] = "ファイルのダウンロード先に接続できませんでした(11:12029)。ダウンロードをやり直しますか？";
const char k7[] = "ファイルのダウンロード中にエラーが発生しました(7:-1)。ダウンロードをやり直しますか？";
const char k8[] = "ファイルのダウンロード中にエラーが発生しました(8:12030)。ダウンロードをやり直しますか？";
const char k10[] = "ファイルのダウンロード中にエラーが発生しました(10:0)。ダウンロードをやり直しますか？";
const char k12[] = "ファイルの更新中にエラーが発生しました(12:-3)。\n再試行しますか？";
const char k13[] = "ファイルの更新中にエラーが発生しました(13:5)。\n再試行しますか？";
const char k14[] = "ファイルの更新中にエラーが発生しました(14:13)。\n再試行しますか？";
// This text shows the result alone, which fits the row below: its detail 9 comes back as 0.
const char kTimedOut[] = "ファイルのダウンロードがタイムアウトになりました(-2)。ダウンロードをやり直しますか？";

// The answer cannot be worked out from the result by a fixed step: 10 gives 11, but 11 gives 14.
// Results without a meaning of their own, here 1, 3, 15 and -1, all give answer 3 without a
// question.
INSTANTIATE_TEST_SUITE_P(
    Results, RunOutcome,
    ::testing::Values(RunResultCase{"Done", 0, 7, nullptr, 0, 0}, RunResultCase{"Stopped", 4, 7, nullptr, 13, 0},
                      RunResultCase{"NoSession", 5, 12005, k5, 6, 12005},
                      RunResultCase{"NoConnectionOrStatus", 6, 404, k6, 7, 404},
                      RunResultCase{"Unused9", 9, 0, k9, 10, 0},
                      RunResultCase{"NoRequest", 11, 12029, k11, 14, 12029},
                      RunResultCase{"FileError7", 7, -1, k7, 8, -1},
                      RunResultCase{"ReadFailed", 8, 12030, k8, 9, 12030},
                      RunResultCase{"OtherException", 10, 0, k10, 11, 0},
                      RunResultCase{"DecodeFailed", 12, -3, k12, 15, -3},
                      RunResultCase{"CreateFailed", 13, 5, k13, 16, 5},
                      RunResultCase{"WriteFailed", 14, 13, k14, 17, 13},
                      RunResultCase{"TimedOutKeepsNoDetail", -2, 9, kTimedOut, 12, 0},
                      RunResultCase{"ProgressCodeOne", 1, 3, nullptr, 3, 0},
                      RunResultCase{"CodeThree", 3, 3, nullptr, 3, 0},
                      RunResultCase{"CodeFifteen", 15, 3, nullptr, 3, 0},
                      RunResultCase{"NegativeCode", -1, 3, nullptr, 3, 0}),
    [](const ::testing::TestParamInfo<RunResultCase>& info) { return info.param.name; });

struct AnswerCase {
  int answer;
  int code;
  bool keepsDetail;
};

TEST(DownloadCode, FollowsTheAnswerOfTheRuns) {
  // Answer 3 and the answers in the last row share code -296 and differ only in the detail: 3
  // keeps it, the others clear it. The code alone does not tell them apart.
  const AnswerCase cases[] = {
      {0, 0, true},      {1, -285, false},  {3, -296, true},   {6, -293, true},   {7, -292, true},
      {8, -291, true},   {9, -290, true},   {10, -289, true},  {11, -288, true},  {12, -287, true},
      {13, -286, false}, {14, -284, true},  {15, -600, false}, {16, -599, false}, {17, -598, false},
      {2, -296, false},  {4, -296, false},  {5, -296, false},  {18, -296, false}, {-1, -296, false},
  };
  for (const AnswerCase& c : cases) {
    // Set anew for each row, because CodeOfAnswer changes it in place.
    int detail = 404;
    EXPECT_EQ(CDownloadRunner::CodeOfAnswer(c.answer, detail), c.code) << c.answer;
    EXPECT_EQ(detail, c.keepsDetail ? 404 : 0) << c.answer;
  }
}

}  // namespace
