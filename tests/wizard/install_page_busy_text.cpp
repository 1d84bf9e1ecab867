// The growing dots of the busy step line, driven by the page's 300 ms timer.
#include "wizard/install_ids.h"
#include "wizard/install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

class InstallPageBusyText : public InstallPageTest {
 protected:
  void SetUp() override {
    InstallPageTest::SetUp();
    EnterWithTestWorker();
  }
  static std::string FileInfoLine(int dots) { return "・ファイル情報を取得中 " + std::string(dots, '.'); }
};

// After k ticks the file-information line shows k mod 17 dots, without any file name.
TEST_F(InstallPageBusyText, FileInformationLineCountsSeventeenStepsRound) {
  Page().SetBoldFont(IDC_STEP_FILE_INFO);
  Page().StartBusyText(IDC_STEP_FILE_INFO, IDS_STEP_FILE_INFO_BUSY);
  PumpUntilIdle();
  EXPECT_EQ(LastCtl(1019)["bold"], true);
  for (int k = 0; k <= 36; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ItemText(1019), FileInfoLine(k % 17));
    RunFor(299);
    EXPECT_EQ(ItemText(1019), FileInfoLine(k % 17));
    RunFor(1);
  }
  // Each step was shown: the trace has one line per change.
  int changes = 0;
  for (const auto& line : plat::test::TraceOf("ctl"))
    if (line["w"] == PagePath() && line["id"] == 1019) ++changes;
  EXPECT_GE(changes, 37);
}

TEST_F(InstallPageBusyText, StoppedLineKeepsItsLastText) {
  Page().StartBusyText(IDC_STEP_FILE_INFO, IDS_STEP_FILE_INFO_BUSY);
  RunFor(900);
  Page().StopBusyText();
  RunFor(3000);
  EXPECT_EQ(ItemText(1019), FileInfoLine(3));
}

// A file name restarts the dots and shows at once; clearing it shows nothing until the next tick.
TEST_F(InstallPageBusyText, FileNameRestartsTheDots) {
  Page().StartBusyText(IDC_STEP_INSTALL, IDS_STEP_INSTALL_BUSY);
  RunFor(600);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中");
  Page().SetBusyFileName("a.pak");
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中a.pak ");
  RunFor(300);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中a.pak .");
  Page().SetBusyFileName(nullptr);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中a.pak .");
  RunFor(300);
  EXPECT_EQ(ItemText(1021), "・ファイルをインストール中");
}

}  // namespace
