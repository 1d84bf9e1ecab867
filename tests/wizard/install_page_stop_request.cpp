// A stop the user confirms outside a download run: it is kept, and the next answer the worker
// reads (the file information's or the download's) stops the install; a No changes nothing.
#include <string>

#include "download_runs_fixture.h"
#include "install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

constexpr int kStoppedByUser = -286;
const std::string kYes = R"({"do":"answer","button":"yes"})";
const std::string kNo = R"({"do":"answer","button":"no"})";

struct StopCase {
  const char* name;
  bool duringFetch;  // asked while the fetch of notification 1 waits, else before notification 10
  bool yes;
  int fetchCode;  // what the fetch itself comes to
  int reply;
  int downloads;
};

const StopCase kStopCases[] = {
    {"YesDuringTheFetch", true, true, 0, kStoppedByUser, 0},
    {"YesDuringAFetchThatFailed", true, true, -199, -199, 0},
    {"NoDuringTheFetch", true, false, 0, 0, 0},
    {"YesBeforeTheDownload", false, true, 0, kStoppedByUser, 0},
    {"NoBeforeTheDownload", false, false, 0, 0, 1},
};

class InstallPageStop : public InstallPageTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(InstallPageStop, IsKeptUntilTheWorkerReadsAnAnswer) {
  const StopCase& c = GetParam();
  EnterWithTestWorker();
  plat::test::Script({c.yes ? kYes : kNo});
  if (c.duringFetch) {
    UseFetch([&c](CInstallPage& page) {
      page.ConfirmCancel();
      return c.fetchCode;
    });
    ServeText(UPDATE_NOTIFY_FILE_INFO);
  } else {
    Page().ConfirmCancel();
    Serve(new CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, "/files.example/k", "C:\\dl\\"));
  }
  EXPECT_EQ(BoxIds(), (std::vector<int>{11101}));
  EXPECT_EQ(ReplyCode(), c.reply);
  EXPECT_EQ(ReplyDetail(), 0);
  EXPECT_EQ(log.downloads, c.downloads);
  EXPECT_EQ(Page().IsCancelRequested(), c.yes ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Wizard, InstallPageStop, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// The whole install: the user presses Escape once the file information has arrived, while the
// worker checks the game folder, and says Yes. No part is fetched and the error page follows.
class StoppedInstall : public flowtest::DownloadRunsTest {};

class FetchThenEscape : public IFileInfoFetch {
 public:
  explicit FetchThenEscape(std::string bytes) : given_(std::move(bytes)) {}
  int GetFileInformation(CInstallPage& page) override {
    const int code = given_.GetFileInformation(page);
    // What Escape on the page does: the wizard's Cancel, handled after this notification.
    if (CWnd* wizard = page.GetParent()) wizard->PostMessage(WM_COMMAND, IDCANCEL, 0);
    return code;
  }
  BOOL IsLibraryStarted() override { return FALSE; }
  void Close() override {}

 private:
  flowtest::GivenFileInfo given_;
};

TEST_F(StoppedInstall, AYesBeforeTheDownloadEndsOnTheErrorPageWithoutFetchingAPart) {
  const std::string data(4000, 'k');
  PutPart("kardo.bin", data);
  Page().SetFileInfoFetch(std::make_unique<FetchThenEscape>(ListOf({PlainFile("kardo.bin", data)}).Build()));
  plat::test::Script({R"({"do":"until","match":{"ev":"msgbox","id":11101}})", kYes, flowtest::kUntilBox,
                      flowtest::kAnswerOk});
  ASSERT_TRUE(RunInstall());
  EXPECT_EQ(CurrentTemplate(), 135u);
  EXPECT_EQ(Result().code, kStoppedByUser);
  EXPECT_EQ(RequestsFor("/parts/kardo.bin.part"), 0u);
  EXPECT_EQ(BoxTexts().back(), "インストールが中断されたため、処理を中止します");
}

}  // namespace
