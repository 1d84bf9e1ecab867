// The install page's answer to each notification of the worker's queue: what it shows, what it
// asks, and the answer it stores in the worker.
#include <cstring>

#include "wizard/install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

// Feeds single records to the install page's queue and checks three things: the controls, the
// message boxes and the reply left in the worker. A test first sets the fetch or download double
// or scripts the button, then calls Serve, which queues the record and runs one 50 ms queue tick.
// The worker starts with the reply -5 and detail 9, so a test can tell "no answer stored" from a
// stored 0. Results are read from the platform trace and from the controls themselves.
constexpr int kUntouched = -5;
constexpr int kUntouchedDetail = 9;

class InstallPageNotifications : public InstallPageTest {
 protected:
  void SetUp() override {
    InstallPageTest::SetUp();
    worker = &EnterWithTestWorker();
    // Must follow EnterWithTestWorker, which puts a new worker in place of the page's own; a reply
    // set earlier would be lost with the old one.
    worker->SetReply(kUntouched, kUntouchedDetail);
  }
  // Call this before Serve: the box opens while the record is being served, so the button has to
  // be scripted by then.
  void Answer(const char* button) {
    plat::test::Script({std::string(R"({"do":"answer","button":")") + button + "\"}"});
  }
  CCheckerCore* worker = nullptr;
};

CUpdateNotifyItem Item(const char* drive, ULONGLONG required, ULONGLONG free) {
  CUpdateNotifyItem item;
  std::strncpy(item.m_szText, drive, sizeof item.m_szText - 1);
  item.m_qwRequired = required;
  item.m_qwFree = free;
  return item;
}

TEST_F(InstallPageNotifications, FileInformationFailureIsAnsweredWithDetailZero) {
  UseFetch([](CInstallPage&) { return -187; });
  ServeText(UPDATE_NOTIFY_FILE_INFO);
  EXPECT_EQ(log.fetches, 1);
  EXPECT_EQ(ReplyCode(), -187);
  // The stored detail is 0, not the 9 planted in SetUp, so a failed fetch overwrites both values.
  EXPECT_EQ(ReplyDetail(), 0);
}

TEST_F(InstallPageNotifications, FileInformationSuccessSetsNoAnswer) {
  UseFetch([](CInstallPage&) { return 0; });
  ServeText(UPDATE_NOTIFY_FILE_INFO);
  EXPECT_EQ(log.fetches, 1);
  // A fetch that returns 0 leaves the reply alone; the page does not store the 0 as an answer.
  EXPECT_EQ(ReplyCode(), kUntouched);
  EXPECT_EQ(ReplyDetail(), kUntouchedDetail);
}

TEST_F(InstallPageNotifications, DownloadGetsTheRecordsPathsAndItsAnswerIsStored) {
  // The detail travels through the reference parameter and the code through the return value; both
  // must reach the worker.
  UseRuns([](CInstallPage&, int& detail) {
    detail = 404;
    return -292;
  });
  Serve(new CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, "/files.example/kardena", "C:\\dl\\"));
  EXPECT_EQ(log.downloads, 1);
  EXPECT_EQ(log.urlPath, "/files.example/kardena");
  EXPECT_EQ(log.downloadFolder, "C:\\dl\\");
  EXPECT_EQ(ReplyCode(), -292);
  EXPECT_EQ(ReplyDetail(), 404);
}

TEST_F(InstallPageNotifications, DownloadSuccessSetsNoAnswer) {
  UseRuns([](CInstallPage&, int&) { return 0; });
  Serve(new CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, "/h/p", "C:\\dl\\"));
  EXPECT_EQ(ReplyCode(), kUntouched);
  EXPECT_EQ(ReplyDetail(), kUntouchedDetail);
}

// One question per row: the record, the button the user presses, the text and the box type the
// page shows, and the answer stored (kUntouched: none).
struct QuestionCase {
  const char* name;
  // A function instead of a finished record, so each test creates its own just before handing it
  // to the queue.
  std::function<CUpdateNotify*()> record;
  const char* button;
  std::string text;
  // The Win32 box flags as the trace writes them: 0x35 is Retry/Cancel with the warning icon,
  // 0x134 is Yes/No with the same icon and the second button as default.
  const char* type;
  int reply;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for the parameter.
void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class InstallPageQuestions : public InstallPageNotifications,
                             public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(InstallPageQuestions, AskAndStoreTheAnswer) {
  const QuestionCase& c = GetParam();
  Answer(c.button);
  Serve(c.record());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["text"], c.text);
  EXPECT_EQ(boxes[0]["type"], c.type);
  EXPECT_EQ(boxes[0]["caption"], "カルデナ Online HD インストーラー Ver.1.5");
  EXPECT_EQ(ReplyCode(), c.reply);
  // A stored answer comes with detail 0 even where the record carried a number of its own, such as
  // the 7 of CheckError. Without an answer the planted 9 is still there.
  EXPECT_EQ(ReplyDetail(), c.reply == kUntouched ? kUntouchedDetail : 0);
}

const std::string kCheckError =
    "インストール済みファイルのチェック中にエラー(-5:7)が発生しました。\nファイルシステムに異常がないかご確認ください。\n"
    "チェックを再試行しますか？";
// The amounts are the items' byte counts in display form: 2 * 1048576 gives 2.00 MB, 1024 gives 1
// KB and 1610612736 gives 1.500 GB.
const std::string kBothDrives =
    "ハードディスクの空き容量が不足しているため、インストールが\n正しく行われない可能性があります。このまま続けますか？\n\n"
    "　C:\\[必要なディスク容量：2.00 MB　空き容量：1 KB]\n　D:\\[必要なディスク容量：1.500 GB　空き容量：0 BYTE]";
const std::string kInstallDrive =
    "インストールドライブの空き容量が不足しているため、インストール\nが正しく行われない可能性があります。このまま続けますか？\n\n"
    "　C:\\[必要なディスク容量：2.00 MB　空き容量：1 KB]";
// The item's drive text is empty, so the bracket follows the indent directly. The question appears
// although 6 bytes are free and 5 are required.
const std::string kDownloadDriveEmpty =
    "ファイルダウンロード先のハードディスクの空き容量が不足しているため、\nインストールが正しく行われない可能性があります。"
    "このまま続けますか？\n\n　[必要なディスク容量：5 BYTE　空き容量：6 BYTE]";
const std::string kUpdateTempWrite =
    "一時ファイルへの書き込み中にエラーが発生しました(-391:3)。フォルダへのアクセス権があるかご確認ください。"
    "インストールを再試行しますか？\n\ndata\\a.pak";

// The record takes its parameters as DWORD, so the negative code is cast; the page shows it as -5
// again, followed by the second parameter, 7.
CUpdateNotify* CheckError() { return new CUpdateNotifyText(UPDATE_NOTIFY_CHECK_ERROR, static_cast<DWORD>(-5), nullptr, 7); }
CUpdateNotify* BothDrives() {
  const CUpdateNotifyItem install = Item("C:\\", 2 * 1048576ull, 1024);
  const CUpdateNotifyItem download = Item("D:\\", 1610612736ull, 0);
  return new CUpdateNotifyPair(UPDATE_NOTIFY_DISK_SPACE, &install, &download);
}
CUpdateNotify* InstallDriveOnly() {
  const CUpdateNotifyItem install = Item("C:\\", 2 * 1048576ull, 1024);
  return new CUpdateNotifyPair(UPDATE_NOTIFY_DISK_SPACE, &install, nullptr);
}
// Without an install drive the download drive is asked about, whatever it holds.
CUpdateNotify* NoDriveTexts() {
  const CUpdateNotifyItem download = Item("", 5, 6);
  return new CUpdateNotifyPair(UPDATE_NOTIFY_DISK_SPACE, nullptr, &download);
}
CUpdateNotify* UpdateError() {
  return new CUpdateNotifyText(UPDATE_NOTIFY_UPDATE_ERROR, static_cast<DWORD>(-391), "data\\a.pak", 3);
}

// Yes stores nothing and lets the install go on, while No stores -297. Retry and Cancel both store
// an answer: -299 and -298 after a check error, -368 and -367 after an update error.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallPageQuestions,
    ::testing::Values(QuestionCase{"CheckErrorRetry", CheckError, "retry", kCheckError, "0x35", -299},
                      QuestionCase{"CheckErrorCancel", CheckError, "cancel", kCheckError, "0x35", -298},
                      QuestionCase{"BothDrivesYes", BothDrives, "yes", kBothDrives, "0x134", kUntouched},
                      QuestionCase{"BothDrivesNo", BothDrives, "no", kBothDrives, "0x134", -297},
                      QuestionCase{"InstallDriveNo", InstallDriveOnly, "no", kInstallDrive, "0x134", -297},
                      QuestionCase{"NoDriveTextsYes", NoDriveTexts, "yes", kDownloadDriveEmpty, "0x134", kUntouched},
                      QuestionCase{"UpdateErrorRetry", UpdateError, "retry", kUpdateTempWrite, "0x35", -368},
                      QuestionCase{"UpdateErrorCancel", UpdateError, "cancel", kUpdateTempWrite, "0x35", -367}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallPageNotifications, DiskSpaceQuestionPreselectsNo) {
  Answer("no");
  Serve(BothDrives());
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["buttons"], nlohmann::ordered_json::array({"yes", "no"}));
  // Enter presses whichever button is preselected, so a "no" here comes from the box's default and
  // not from a scripted choice. The last close line is read because the first box left one too.
  plat::test::Script({R"({"do":"key","key":"enter","w":"msgbox"})"});
  Serve(BothDrives());
  EXPECT_EQ(plat::test::TraceOf("close").back()["result"], "no");
}

// Each group of update-error codes asks its own question, filled with code, detail and file name.
TEST_F(InstallPageNotifications, UpdateErrorQuestionFollowsTheCode) {
  // The groups are not runs of neighbouring codes: -372 and -374 share 11006, while -373 between
  // them asks 11007. Codes with no question of their own, such as 0 and -401, get 11012.
  const std::pair<int, UINT> rows[] = {
      {-400, 11004}, {-375, 11004}, {-386, 11004}, {-391, 11005}, {-383, 11005}, {-397, 11006},
      {-372, 11006}, {-379, 11006}, {-396, 11007}, {-373, 11007}, {-393, 11008}, {-369, 11008},
      {-370, 11008}, {-378, 11009}, {-377, 11010}, {-376, 11011}, {-401, 11012}, {-368, 11012},
      {-374, 11006}, {0, 11012},
  };
  for (const auto& [code, id] : rows) {
    SCOPED_TRACE(code);
    Answer("cancel");
    ServeText(UPDATE_NOTIFY_UPDATE_ERROR, static_cast<DWORD>(code), "x.dat", 12);
    // Boxes pile up in the trace over the loop, so the last one belongs to this row; the count
    // after the loop shows that no row asked twice or not at all.
    EXPECT_EQ(Boxes().back()["text"], Filled(id, code, 12, "x.dat"));
    EXPECT_EQ(ReplyCode(), -367);
  }
  EXPECT_EQ(Boxes().size(), std::size(rows));
}

TEST_F(InstallPageNotifications, UpdateErrorWithoutFileNameRetriesWithoutAsking) {
  // A null file name skips the question, and the page stores the same -368 that pressing Retry
  // would. No button is scripted for that reason.
  ServeText(UPDATE_NOTIFY_UPDATE_ERROR, static_cast<DWORD>(-391), nullptr, 3);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReplyCode(), -368);
  EXPECT_EQ(ReplyDetail(), 0);
}

// The check step: bold line, its busy text, which shows dots only with a file name, and its end.
TEST_F(InstallPageNotifications, CheckStepShowsItsLineBusyThenDone) {
  ServeText(UPDATE_NOTIFY_CHECK_STEP, 0);
  EXPECT_EQ(LastCtl(1020)["bold"], true);
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルをチェック中");
  // Three 300 ms ticks pass without a dot, because no file name has been set yet.
  RunFor(900);
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルをチェック中");

  ServeText(UPDATE_NOTIFY_CHECKING_FILE, 0, "data\\a.dat");
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルをチェック中data\\a.dat ");
  // Two ticks after the name appeared give two dots.
  RunFor(600);
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルをチェック中data\\a.dat ..");

  ServeText(UPDATE_NOTIFY_CHECK_STEP, 1);
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルチェック : Done");
  // The end of the step also stops the busy text; otherwise these ticks would write over the Done
  // line.
  RunFor(900);
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルチェック : Done");
  EXPECT_EQ(ReplyCode(), kUntouched);
}

TEST_F(InstallPageNotifications, InstallStepShowsItsLineAndEnablesTheFileCount) {
  EXPECT_EQ(LastCtl(1029)["en"], false);
  ServeText(UPDATE_NOTIFY_INSTALL_STEP, 0);
  EXPECT_EQ(LastCtl(1021)["bold"], true);
  // The check line must not be bold while the install line is.
  EXPECT_EQ(LastCtl(1020)["bold"], false);
  EXPECT_EQ(LastCtl(1029)["en"], true);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中");

  ServeText(UPDATE_NOTIFY_INSTALLING_FILE, 0, "b.pak");
  RunFor(300);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中b.pak .");

  // Neither begin nor end.
  ServeText(UPDATE_NOTIFY_INSTALL_STEP, 2, nullptr, 1);
  // Still one dot: the 50 ms that Serve runs end before the next 300 ms tick, and the unknown step
  // value 2 has neither reset nor finished the line.
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中b.pak .");

  ServeText(UPDATE_NOTIFY_INSTALL_STEP, 1);
  EXPECT_EQ(ItemText(1021), "・インストール : Done");
  // The name went with the step: a new busy line shows its bare text.
  ServeText(UPDATE_NOTIFY_INSTALL_STEP, 0);
  RunFor(300);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中");
}

// Types without a visible control of their own, and types without a handler, change nothing and
// keep the worker's answer.
TEST_F(InstallPageNotifications, TypesWithoutEffectKeepTheAnswer) {
  // The trace length is taken before the loop and compared after it, so a change to a control or a
  // box that leaves a trace line would fail the test. No step has begun, so no busy line adds
  // lines of its own.
  const size_t lines = plat::test::Trace().size();
  const DWORD types[] = {UPDATE_NOTIFY_STEP_TEXT_CHECK, UPDATE_NOTIFY_STEP_TEXT_SPACE, UPDATE_NOTIFY_VERSION_INFO,
                         UPDATE_NOTIFY_REGISTER_GAME, 0, 99};
  for (DWORD type : types) {
    SCOPED_TRACE(type);
    ServeText(type, 1, "text", 2);
    EXPECT_EQ(ReplyCode(), kUntouched);
    EXPECT_EQ(ReplyDetail(), kUntouchedDetail);
  }
  EXPECT_EQ(plat::test::Trace().size(), lines);
}

TEST_F(InstallPageNotifications, BuildProgressMovesTheBarAndNamesTheFile) {
  // The install step has to begin first, as the file name further down is shown on its busy line.
  ServeText(UPDATE_NOTIFY_INSTALL_STEP, 0);
  ServeText(UPDATE_NOTIFY_BUILD_PROGRESS, 1, nullptr, 42);
  EXPECT_EQ(BarPos(1018), 42);

  ::SetWindowTextA(::GetDlgItem(PageHwnd(), 1028), "size");
  // A first parameter of 0 with a path starts a new file: the bar returns to 0, the size text is
  // cleared and only the part after the last backslash, c.pak, is shown. With 1, the second
  // parameter is the bar position.
  ServeText(UPDATE_NOTIFY_BUILD_PROGRESS, 0, "C:\\games\\data\\c.pak");
  EXPECT_EQ(BarPos(1018), 0);
  EXPECT_EQ(ItemText(1028), "");
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中c.pak ");

  ServeText(UPDATE_NOTIFY_BUILD_PROGRESS, 1, nullptr, 7);
  // An empty name does not count as a new file, so the bar keeps its 7.
  ServeText(UPDATE_NOTIFY_BUILD_PROGRESS, 0, "");
  EXPECT_EQ(BarPos(1018), 7);
  EXPECT_EQ(ReplyCode(), kUntouched);
}

TEST_F(InstallPageNotifications, ArchiveInstallBeginsOnceAndCountsFiles) {
  ServeText(UPDATE_NOTIFY_ARCHIVE_STEP, 3);
  EXPECT_EQ(ItemText(1019), "・インストール中");
  EXPECT_EQ(ItemText(1028), "0/3");
  for (int id : {1019, 1028, 1018}) EXPECT_EQ(LastCtl(id)["vis"], true) << id;
  for (int id : {1020, 1021, 1029, 1030}) EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(PageHwnd(), id))) << id;
  EXPECT_EQ(LastCtl(1018)["range"], nlohmann::ordered_json::array({0, 3}));
  EXPECT_EQ(BarPos(1018), 0);

  // Only the first archive step sets the total; this second one with 7 must leave 0/3 and the
  // bar's range as they are.
  ServeText(UPDATE_NOTIFY_ARCHIVE_STEP, 7);
  EXPECT_EQ(ItemText(1028), "0/3");
  EXPECT_EQ(LastCtl(1018)["range"], nlohmann::ordered_json::array({0, 3}));

  // The file index counts from 0, so index 1 is the second file and shows 2/3.
  ServeText(UPDATE_NOTIFY_ARCHIVE_FILE, 1, "b.dat");
  EXPECT_EQ(BarPos(1018), 2);
  EXPECT_EQ(ItemText(1028), "2/3");
  EXPECT_EQ(ReplyCode(), kUntouched);
}

// The whole queue is served in one tick, oldest first, and every record is answered in turn.
TEST_F(InstallPageNotifications, OneTickServesEveryQueuedRecordInOrder) {
  std::vector<std::string> seen;
  UseFetch([&](CInstallPage&) {
    seen.push_back("fetch");
    return 0;
  });
  UseRuns([&](CInstallPage&, int&) {
    seen.push_back("download");
    return 0;
  });
  CUpdateNotifyList& queue = worker->GetNotifyList();
  ASSERT_TRUE(queue.Add(new CUpdateNotifyText(UPDATE_NOTIFY_FILE_INFO, 0, nullptr, 0)));
  ASSERT_TRUE(queue.Add(new CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, "/h/p", "")));
  // A second fetch behind the download tells queue order apart from serving grouped by type.
  ASSERT_TRUE(queue.Add(new CUpdateNotifyText(UPDATE_NOTIFY_FILE_INFO, 0, nullptr, 0)));
  // One millisecond short of the 50 ms queue tick nothing has been served; the next millisecond
  // brings all three records.
  RunFor(49);
  EXPECT_TRUE(seen.empty());
  RunFor(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"fetch", "download", "fetch"}));
  EXPECT_FALSE(worker->HasNotifications());
}

}  // namespace
