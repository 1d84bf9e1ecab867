// A download run's nested message loop inside the serving of the queue: queue ticks meanwhile serve
// nothing, the engine's progress still arrives, and Cancel is offered and confirmed.
#include <thread>

#include "util/idle_message_loop.h"
#include "wizard/install_ids.h"
#include "wizard/install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

class InstallPageNestedLoops : public InstallPageTest {
 protected:
  void SetUp() override {
    InstallPageTest::SetUp();
    worker = &EnterWithTestWorker();
  }
  void ServeDownload() { Serve(new CUpdateNotifyPaths(UPDATE_NOTIFY_DOWNLOAD, "/files.example/k", "C:\\dl\\")); }
  CCheckerCore* worker = nullptr;
};

TEST_F(InstallPageNestedLoops, QueueTicksServeNothingWhileProgressArrives) {
  DWORD waited = 0;
  std::string sizeAtTheEnd;
  int barAtTheEnd = -1;
  UseRuns([&](CInstallPage& page, int&) {
    page.BeginDownload();
    page.InitDownloadProgress(1000);
    page.BeginRun();
    const HWND hwnd = page.GetSafeHwnd();
    // The engine reports from a thread of its own.
    std::thread engine([hwnd] {
      for (int i = 0; i < 4; ++i) {
        ::PostMessageA(hwnd, WM_DOWNLOAD_NOTIFY, 2, 250);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::PostMessageA(hwnd, WM_DOWNLOAD_NOTIFY, 0, 0);
    });
    const DWORD begun = GetTickCount();
    CIdleMessageLoop loop;
    // At least twelve queue ticks fall due during these 600 ms.
    while (page.GetRunResult() == -1 || GetTickDiff(begun, GetTickCount()) < 600) loop.Run(500);
    engine.join();
    waited = GetTickDiff(begun, GetTickCount());
    sizeAtTheEnd = ItemText(1028);
    barAtTheEnd = BarPos(1018);
    return 0;
  });
  plat::test::Script({R"({"do":"wait","ms":1000})"});
  ASSERT_TRUE(worker->GetNotifyList().Add(new CUpdateNotifyText(UPDATE_NOTIFY_CHECK_STEP, 0, nullptr, 0)));
  ServeDownload();

  EXPECT_GE(waited, 600u);
  EXPECT_EQ(log.downloads, 1);
  EXPECT_EQ(log.deepest, 1);
  EXPECT_EQ(sizeAtTheEnd, "ダウンロードサイズ： 1000 BYTE/1000 BYTE");
  EXPECT_EQ(barAtTheEnd, 100);
  EXPECT_EQ(Page().GetRunResult(), 0);
  // The record behind the download was served once, after it.
  EXPECT_EQ(ItemText(1020), "・インストール済みのファイルをチェック中");
}

// Cancel is the only button during a run; No asks again at the next Cancel, Yes asks for the stop
// once, and a further Cancel asks nothing.
TEST_F(InstallPageNestedLoops, CancelDuringARunAsksUntilYes) {
  bool cancelOn = false, othersOff = false, endSessionRefused = false;
  int stops = 0;
  UseRuns([&](CInstallPage& page, int&) {
    page.BeginDownload();
    page.InitDownloadProgress(100);
    page.BeginRun();
    page.EnableCancelButton(TRUE);
    cancelOn = Enabled(2);
    othersOff = !Enabled(1002) && !Enabled(1003) && !Enabled(1006);
    endSessionRefused = frame->SendMessage(WM_QUERYENDSESSION, 0, 0) == FALSE;
    CIdleMessageLoop loop;
    bool stopAsked = false;
    while (page.GetRunResult() == -1) {
      if (loop.Run(500)) break;
      if (!stopAsked && page.IsCancelRequested()) {
        stopAsked = true;
        ++stops;
        ::PostMessageA(page.GetSafeHwnd(), WM_DOWNLOAD_NOTIFY, 4, 0);
      }
    }
    page.EnableCancelButton(FALSE);
    return -286;
  });
  plat::test::Script({R"({"do":"wait","ms":100})", R"({"do":"click","id":2})", R"({"do":"answer","button":"no"})",
                      R"({"do":"wait","ms":100})", R"({"do":"click","id":2})", R"({"do":"answer","button":"yes"})",
                      R"({"do":"click","id":2})", R"({"do":"wait","ms":100})"});
  ServeDownload();

  EXPECT_TRUE(cancelOn);
  EXPECT_TRUE(othersOff);
  EXPECT_TRUE(endSessionRefused);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(BoxIds(), (std::vector<int>{11101, 11101}));
  for (const auto& box : Boxes()) EXPECT_EQ(box["type"], "0x34");
  EXPECT_EQ(Boxes()[0]["text"],
            "インストールを中断しますか？\n\n※同じ設定でもう一度実行すれば、前回の続きからインストールが再開されます。");
  EXPECT_EQ(Page().GetRunResult(), 4);
  EXPECT_EQ(ReplyCode(), -286);
  PumpUntilIdle();
  for (int id : {1002, 1003, 1006, 2}) EXPECT_FALSE(Enabled(id)) << id;
}

// A Yes given before the download began still holds once it has begun.
TEST_F(InstallPageNestedLoops, DownloadBeginKeepsTheCancelRequest) {
  plat::test::Script({R"({"do":"answer","button":"yes"})"});
  Page().ConfirmCancel();
  EXPECT_TRUE(Page().IsCancelRequested());
  Page().ConfirmCancel();
  EXPECT_EQ(Boxes().size(), 1u);
  Page().BeginDownload();
  EXPECT_TRUE(Page().IsCancelRequested());
  Page().ConfirmCancel();
  EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
