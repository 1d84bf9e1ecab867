// The download runs as one install makes them: one run that writes every file, a failed run asked
// about and repeated or given up, the run limit, Cancel, a start failure, and the own proxy.
#include <atomic>
#include <string>
#include <vector>

#include "download_runs_fixture.h"
#include "peers/http_parts_peer.h"

namespace {

using flowtest::DownloadRunsTest;
using flowtest::kAnswerOk;
using flowtest::kClickCancel;
using flowtest::kClickRetry;
using flowtest::kUntilBox;
using flowtest::kUntilRetryDialog;
using flowtest::Lines;
using flowtest::RetryQuestions;

// Runs whole installs against the HTTP file server and checks the end page, the result, the
// questions and boxes shown, and how often the server was asked. A test first puts its parts on
// the server, then hands Install the file list and a script whose steps answer the dialogs in
// order; a step that clicks must therefore follow one that waits for its window. Text such as
// "?status=404" after a file's content makes the server misbehave for that file. Bytes gives the
// same content for the same size and seed, so a written file can be compared with what was served.
std::string Bytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed) % 253);
  return out;
}

class DownloadRuns : public DownloadRunsTest {};

TEST_F(DownloadRuns, OneRunWritesEveryFileWithoutAQuestion) {
  const std::string a = Bytes(3000, 1);
  const std::string b = Bytes(70000, 2);
  PutPart("a.bin", a);
  PutPart("b.bin", b);
  // Install answers true for installs that fail as well, as the tests below show. Success is told
  // by page 143 and kind 0; a failure ends on page 135 with kind 1.
  ASSERT_TRUE(Install(ListOf({PlainFile("a.bin", a), PlainFile("b.bin", b)})));
  EXPECT_EQ(CurrentTemplate(), 143u);
  EXPECT_EQ(Result().kind, 0);
  EXPECT_EQ(GameFile("a.bin"), a);
  EXPECT_EQ(GameFile("b.bin"), b);
  EXPECT_TRUE(RetryQuestions().empty());
  EXPECT_TRUE(Lines("msgbox").empty());
  // Every byte counted: the bar reaches 100; both files counted.
  EXPECT_EQ(LastOf(kPage, 1018)["pos"], 100);
  EXPECT_EQ(LastOf(kPage, 1029)["text"], "インストールファイル： 2/2");
  // 3000 + 70000 bytes are 73000, and 73000 / 1024 is 71.3, shown without its fraction.
  EXPECT_EQ(LastOf(kPage, 1028)["text"], "ダウンロードサイズ： 71 KB/71 KB");
  // Cancel was offered while the run lasted.
  EXPECT_FALSE(Lines("ctl", {{"w", kWizard}, {"id", 2}, {"en", true}}).empty());
}

TEST_F(DownloadRuns, AFailedRunAsksAndRetryRunsAgainUntilTheFilesAreIn) {
  const std::string a = Bytes(2000, 3);
  PutPart("a.bin", a);
  // Each run tries a request six times; the seventh attempt is answered.
  ASSERT_TRUE(Install(ListOf({PlainFile("a.bin", a, "?failsends=6")}), {kUntilRetryDialog, kClickRetry}));
  EXPECT_EQ(CurrentTemplate(), 143u);
  EXPECT_EQ(GameFile("a.bin"), a);
  // The brackets hold the run's result and its detail, here 11 and 12152.
  EXPECT_EQ(RetryQuestions(), (std::vector<std::string>{
                                  "ファイルのダウンロード先に接続できませんでした(11:12152)。ダウンロードをやり直しますか？"}));
  // Six requests belong to the failed run and one to the run after Retry.
  EXPECT_EQ(RequestsFor("/parts/a.bin.part"), 7u);
  // The file is counted once, although two runs asked for it.
  EXPECT_EQ(LastOf(kPage, 1029)["text"], "インストールファイル： 1/1");
}

TEST_F(DownloadRuns, CancelAtTheQuestionEndsWithTheCodeAndDetailOfTheRun) {
  PutPart("a.bin", "x");
  // A 404 is an answer of the server, so a run does not repeat the request as it does after a
  // failed send. Two runs make two requests. The script retries after the first question, cancels
  // at the second and then closes the final box.
  ASSERT_TRUE(Install(ListOf({PlainFile("a.bin", "x", "?status=404")}),
                      {kUntilRetryDialog, kClickRetry, kUntilRetryDialog, kClickCancel, kUntilBox, kAnswerOk}));
  EXPECT_EQ(CurrentTemplate(), 135u);
  const auto result = Result();
  EXPECT_EQ(result.kind, 1);
  // The run's result 6 becomes answer 7 when Retry is not chosen, and answer 7 becomes code -292,
  // which keeps the 404 as its detail.
  EXPECT_EQ(result.code, -292);
  EXPECT_EQ(result.detail, 404);
  const std::string question =
      "ファイルのダウンロード先に接続できませんでした(6:404)。ダウンロードをやり直しますか？";
  EXPECT_EQ(RetryQuestions(), (std::vector<std::string>{question, question}));
  EXPECT_EQ(RequestsFor("/parts/a.bin.part"), 2u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "ファイルのダウンロードが正常に行われなかったため、これ以上続けられません(-292:404)。\n"
                            "通信環境をご確認の上、しばらくしてからもう一度やり直してみてください"}));
  // Cancel is offered only while a run lasts.
  EXPECT_EQ(LastOf(kWizard, 2)["en"], false);
}

TEST_F(DownloadRuns, NineFailedRunsEndInTheRunLimitWhetherRetryIsChosenOrComesByItself) {
  PutPart("a.bin", "x");
  std::vector<std::string> script;
  // Odd runs click Retry. Even runs leave the dialog open for 61 seconds, after which it closes
  // with "retry" by itself. The ninth retry starts no tenth run: the next window is the message
  // box.
  for (int run = 1; run <= 9; ++run) {
    script.push_back(kUntilRetryDialog);
    script.push_back(run % 2 == 1 ? kClickRetry : R"({"do":"wait","ms":61000})");
  }
  script.push_back(kUntilBox);
  script.push_back(kAnswerOk);
  ASSERT_TRUE(Install(ListOf({PlainFile("a.bin", "x", "?status=404")}), script));
  const auto result = Result();
  EXPECT_EQ(result.code, -285);
  // The run limit has no detail of its own, so the 404 of the last run is dropped.
  EXPECT_EQ(result.detail, 0);
  EXPECT_EQ(RetryQuestions().size(), 9u);
  EXPECT_EQ(RequestsFor("/parts/a.bin.part"), 9u);
  // Both ways of retrying close the dialog with the same result, so they count alike towards the
  // limit.
  EXPECT_EQ(Lines("close", {{"w", "138"}, {"result", "retry"}}).size(), 9u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                            "ファイルのダウンロードが正常に行われなかったか、ファイル情報が更新されている可能性があるため、"
                            "一度処理を中断します。\nしばらくしてからもう一度やり直してみてください"}));
}

TEST_F(DownloadRuns, CancelConfirmedDuringARunStopsTheEngineOnceWithoutAQuestion) {
  // The engine holds only a pointer to this counter, so the counter has to outlive the install.
  std::atomic<int> cancels{0};
  // The counting runner has to be in place before Install, since it is the runner that creates the
  // engine.
  Page().SetDownloadRuns(std::make_unique<flowtest::CountingRunner>(&cancels));
  const std::string big = Bytes(600000, 4);
  PutPart("big.bin", big);
  // Sending 600 pieces with a gap between them keeps the run going long enough to be cancelled.
  // The script clicks only when the file count and the Cancel button are both enabled, then
  // answers yes to the confirmation, box 11101.
  ASSERT_TRUE(Install(ListOf({PlainFile("big.bin", big, "?pieces=600&gap=10")}),
                      {R"({"do":"until","match":{"ev":"ctl","w":"main/102/132","id":1029,"en":true}})",
                       R"({"do":"until","match":{"ev":"ctl","w":"main/102","id":2,"en":true}})",
                       R"({"do":"click","id":2})", R"({"do":"until","match":{"ev":"msgbox","id":11101}})",
                       R"({"do":"answer","button":"yes"})", kUntilBox, kAnswerOk}));
  EXPECT_EQ(cancels.load(), 1);
  const auto result = Result();
  EXPECT_EQ(result.code, -286);
  EXPECT_EQ(result.detail, 0);
  EXPECT_TRUE(RetryQuestions().empty());
  // No second run; the one request may be given up before the server has read it, as a stop
  // now ends the job's waits at once.
  EXPECT_LE(RequestsFor("/parts/big.bin.part"), 1u);
  // The confirmation is a message box too, so only the last text is the closing one.
  EXPECT_EQ(BoxTexts().back(), "インストールが中断されたため、処理を中止します");
}

TEST_F(DownloadRuns, AnEngineThatCannotStartShowsTheFrameworksBoxAndEnds296) {
  auto list = ListOf({PlainFile("a.bin", "x")});
  // This leaves the address without a host, "http:/no-host/", so the engine fails before any
  // request is sent.
  list.urlPath = "no-host/";
  // Two boxes open one after the other, and each needs its own wait and answer.
  ASSERT_TRUE(Install(list, {kUntilBox, kAnswerOk, kUntilBox, kAnswerOk}));
  const auto result = Result();
  EXPECT_EQ(result.code, -296);
  EXPECT_EQ(result.detail, -1);
  EXPECT_TRUE(RetryQuestions().empty());
  EXPECT_TRUE(http.Requests().empty());
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("http:/no-host/"), std::string::npos) << boxes[0];
  EXPECT_EQ(Lines("msgbox")[0]["type"], "0x0");
  EXPECT_NE(boxes[1].find("(-1)"), std::string::npos) << boxes[1];
}

TEST_F(DownloadRuns, TheOwnProxyCarriesTheParts) {
  // Declared before the proxy, so that the folder is removed only after the proxy is gone.
  testsupport::TempDir proxyDir("proxy");
  testpeers::ProxyPeer proxy(proxyDir.path(), "");
  const std::string address = proxy.Address();
  // The address has the form host:port, and the port is what follows the first colon.
  SetOwnProxy("127.0.0.1", static_cast<UINT>(std::stoi(address.substr(address.find(':') + 1))));
  PutPart("a.bin", "through the proxy");
  ASSERT_TRUE(Install(ListOf({PlainFile("a.bin", "through the proxy")})));
  EXPECT_EQ(GameFile("a.bin"), "through the proxy");
  const std::vector<std::string> heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 1u);
  // Only a request meant for a proxy names the whole address in its first line; a direct one would
  // begin with the path. The 0 passed to rfind makes this a test of the beginning of the text.
  EXPECT_EQ(heads[0].rfind("GET http://" + http.Host() + "/parts/a.bin.part HTTP/1.1\r\n", 0), 0u) << heads[0];
}

}  // namespace
