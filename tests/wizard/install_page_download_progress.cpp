// The download's size text, the two bars and the file count, driven by the download engine's
// notifications (0x8401) and by the operations of the download runs.
#include "wizard/install_ids.h"
#include "wizard/install_page_fixture.h"

namespace {

using install_page_test::InstallPageTest;

std::string Size(const char* done, const char* total) { return std::string("ダウンロードサイズ： ") + done + "/" + total; }

class InstallPageProgress : public InstallPageTest {
 protected:
  void SetUp() override {
    InstallPageTest::SetUp();
    worker = &EnterWithTestWorker();
  }
  void Notify(int code, LONG value) {
    ASSERT_TRUE(::PostMessageA(PageHwnd(), WM_DOWNLOAD_NOTIFY, static_cast<WPARAM>(code), static_cast<LPARAM>(value)));
  }
  CCheckerCore* worker = nullptr;
};

struct SizeCase {
  const char* name;
  ULONGLONG total;
  std::vector<LONG> received;
  std::string text;
  int bar;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class InstallPageSize : public InstallPageProgress, public ::testing::WithParamInterface<SizeCase> {};

// The bar reaches 100 only once every byte is counted.
TEST_P(InstallPageSize, TextAndBarFollowTheBytes) {
  const SizeCase& c = GetParam();
  Page().InitDownloadProgress(c.total);
  for (LONG bytes : c.received) Notify(2, bytes);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), c.text);
  EXPECT_EQ(BarPos(1018), c.bar);
  EXPECT_EQ(LastCtl(1018)["pos"], c.bar);
}

constexpr LONG kGiB = 1073741824;

INSTANTIATE_TEST_SUITE_P(
    Table, InstallPageSize,
    ::testing::Values(SizeCase{"NothingOfNothing", 0, {}, Size("0 BYTE", "0 BYTE"), 0},
                      SizeCase{"BytesOfNothing", 0, {500}, Size("500 BYTE", "0 BYTE"), 0},
                      SizeCase{"NoBytesYet", 3000, {}, Size("0 BYTE", "2 KB"), 0},
                      SizeCase{"AThird", 3000, {600, 400}, Size("1000 BYTE", "2 KB"), 33},
                      SizeCase{"OneByteShort", 3000, {2999}, Size("2 KB", "2 KB"), 99},
                      SizeCase{"Everything", 3000, {1000, 2000}, Size("2 KB", "2 KB"), 100},
                      SizeCase{"MoreThanTheTotal", 3000, {5000}, Size("4 KB", "2 KB"), 100},
                      SizeCase{"HalfOfTwoGiB", 2ull * kGiB, {kGiB}, Size("1.000 GB", "2.000 GB"), 50},
                      SizeCase{"AllOfTwoGiB", 2ull * kGiB, {kGiB, kGiB}, Size("2.000 GB", "2.000 GB"), 100}),
    [](const auto& info) { return std::string(info.param.name); });

// A total that repeats the stored one changes nothing on screen; another one is shown at once.
TEST_F(InstallPageProgress, NewTotalRefreshesOnlyWhenItDiffers) {
  Page().InitDownloadProgress(3000);
  PumpUntilIdle();
  ::SetWindowTextA(::GetDlgItem(PageHwnd(), 1028), "mark");
  Notify(1, 3000);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), "mark");
  Notify(1, 6000);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), Size("0 BYTE", "5 KB"));
}

// Before a repeated run the counts start from what earlier runs wrote.
TEST_F(InstallPageProgress, ResumeCountsTheFilesAlreadyWritten) {
  CCheckerCoreTestAccess::AddUpdateFile(*worker, 1000, false);
  CCheckerCoreTestAccess::AddUpdateFile(*worker, 2000, true);
  CCheckerCoreTestAccess::AddUpdateFile(*worker, 500, true);
  Page().ResumeDownloadProgress();
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), Size("2 KB", "3 KB"));
  EXPECT_EQ(BarPos(1018), 71);
  EXPECT_EQ(ItemText(1029), "インストールファイル： 2/3");
  EXPECT_EQ(LastCtl(1030)["range"], nlohmann::ordered_json::array({0, 3}));
  EXPECT_EQ(LastCtl(1030)["pos"], 2);

  Notify(15, 0);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1029), "インストールファイル： 3/3");
  EXPECT_EQ(BarPos(1030), 3);
}

// The bytes of the file being fetched are dropped again by a discard; a written file starts anew.
TEST_F(InstallPageProgress, DiscardDropsOnlyTheCurrentFilesBytes) {
  Page().InitDownloadProgress(3000);
  Notify(2, 1000);
  Notify(15, 0);
  Notify(2, 20);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), Size("1020 BYTE", "2 KB"));
  Page().DiscardFileProgress();
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), Size("1000 BYTE", "2 KB"));
  EXPECT_EQ(BarPos(1018), 33);
  Page().CompleteDownloadProgress();
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1028), Size("2 KB", "2 KB"));
  EXPECT_EQ(BarPos(1018), 100);
}

// Every code the page does not count ends the run with that code and its value.
TEST_F(InstallPageProgress, FinalCodesEndTheRun) {
  const std::pair<int, LONG> finals[] = {{0, 0}, {4, 0}, {6, 404}, {14, -7}, {16, 1}, {-3, -1}};
  for (const auto& [code, value] : finals) {
    SCOPED_TRACE(code);
    Page().BeginRun();
    EXPECT_EQ(Page().GetRunResult(), -1);
    Notify(2, 10);
    Notify(15, 0);
    PumpUntilIdle();
    EXPECT_EQ(Page().GetRunResult(), -1);
    Notify(code, value);
    PumpUntilIdle();
    EXPECT_EQ(Page().GetRunResult(), code);
    EXPECT_EQ(Page().GetRunDetail(), value);
  }
}

TEST_F(InstallPageProgress, StartAndBytesMarkTheLastProgress) {
  Page().BeginRun();
  const DWORD begun = GetTickCount();
  EXPECT_EQ(Page().GetLastProgressTick(), begun);
  EXPECT_FALSE(Page().IsTransferStarted());
  RunFor(100);
  Notify(3, 0);
  PumpUntilIdle();
  EXPECT_TRUE(Page().IsTransferStarted());
  EXPECT_EQ(Page().GetLastProgressTick(), begun + 100);
  RunFor(250);
  Notify(2, 5);
  PumpUntilIdle();
  EXPECT_EQ(Page().GetLastProgressTick(), begun + 350);
}

TEST_F(InstallPageProgress, FileCountShowsDoneOfTotal) {
  Page().UpdateFileCount(4, 9);
  PumpUntilIdle();
  EXPECT_EQ(ItemText(1029), "インストールファイル： 4/9");
  EXPECT_EQ(LastCtl(1030)["range"], nlohmann::ordered_json::array({0, 9}));
  EXPECT_EQ(LastCtl(1030)["pos"], 4);
}

// The response stopwatch counts whole seconds; past the limit the user is asked whether to wait on.
TEST_F(InstallPageProgress, ResponseTimeOutAsksAndYesStartsAnew) {
  Page().StartResponseTimer();
  RunFor(60999);
  EXPECT_FALSE(Page().IsResponseTimeExceeded(60));
  EXPECT_TRUE(Page().CheckResponseTimeout(60));
  RunFor(1);
  EXPECT_TRUE(Page().IsResponseTimeExceeded(60));

  plat::test::Script({R"({"do":"answer","button":"yes"})"});
  EXPECT_TRUE(Page().CheckResponseTimeout(60));
  EXPECT_FALSE(Page().IsResponseTimeExceeded(0));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0]["id"], 10304);
  EXPECT_EQ(Boxes()[0]["type"], "0x34");

  RunFor(61000);
  plat::test::Script({R"({"do":"answer","button":"no"})"});
  EXPECT_FALSE(Page().CheckResponseTimeout(60));
  EXPECT_EQ(Boxes().size(), 2u);
}

}  // namespace
