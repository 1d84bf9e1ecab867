// CLCInstall on its manager thread against the parts server: the notifications a test window
// receives, the five-job limit, every file reported once, the failure codes, cancel and stop, the
// proxy's credentials, and the single-connection download.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download_job_support.h"
#include "install/download_constants.h"
#include "install/lc_install.h"
#include "platform/framework.h"
#include "platform/test/clock.h"
#include "platform/test/faults.h"
#include "platform/test/ui_fixture.h"
#include "util/download_notify_codes.h"

// Runs the single-connection download, which no start operation selects, on the calling thread.
struct CLCInstallTestAccess {
  static BOOL RunSingle(CLCInstall& engine, const std::string& url) {
    if (!engine.ParseUrl(url.c_str())) return FALSE;
    engine.m_access.SetDirect();
    engine.DownloadAllSingle();
    return TRUE;
  }
};

namespace {

namespace fs = std::filesystem;
using dltest::MakeRecord;
using dltest::Note;
using testpeers::PartsServer;

class DownloadManagerTest : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The manager and its jobs sleep 1 ms per cycle: real time has to flow.
    plat::test::UseClock(plat::ClockMode::Virtual);
    window_ = std::make_unique<dltest::NotifyWindow>();
  }
  void TearDown() override {
    window_.reset();
    UiFixture::TearDown();
  }

  std::string Url() const { return "http://" + server_.Host() + "/parts/"; }

  // A file of the update list with one part of these bytes below /parts/.
  CCheckFile* AddFile(const std::string& name, const std::string& bytes, bool compressed, const std::string& query = "") {
    const std::string part = name + ".part";
    server_.Put("parts/" + part, compressed ? dltest::Container(bytes) : bytes);
    return worker_.Add(Listed(name, compressed ? DWORD(0) : DWORD(CHECKFILE_UNCOMPRESSED), {part + query}));
  }

  // A record as the file information lists it for the parts now below /parts/.
  std::unique_ptr<CCheckFile> Listed(const std::string& name, DWORD flags, const std::vector<std::string>& parts) const {
    return dltest::ListAsServed(MakeRecord(name, flags, parts), server_.Root() / "parts");
  }

  // Starts the engine, pumps until its final notification, stops it; the notes of the run.
  std::vector<Note> Run(CLCInstall& engine) {
    engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
    EXPECT_TRUE(engine.Start(Url().c_str(), nullptr));
    return Finish(engine);
  }
  std::vector<Note> Finish(CLCInstall& engine) {
    EXPECT_TRUE(window_->WaitForFinal()) << dltest::Describe(window_->Notes());
    engine.Stop();
    PumpUntilIdle();
    return window_->Notes();
  }

  const std::vector<Note>& Notes() const { return window_->Notes(); }
  bool Seen(UINT code) const {
    return std::any_of(Notes().begin(), Notes().end(), [code](const Note& n) { return n.code == code; });
  }

  std::vector<std::string> GameEntries() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(game_)) out.push_back(fs::relative(entry.path(), game_).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The one final code is the last note and the byte report of its cycle comes right before it.
  static void ExpectFinalAfterBytes(const std::vector<Note>& notes, Note final) {
    ASSERT_GE(notes.size(), 2u) << dltest::Describe(notes);
    EXPECT_EQ(notes.back(), final) << dltest::Describe(notes);
    EXPECT_EQ(notes[notes.size() - 2].code, unsigned(DLNOTIFY_BYTES)) << dltest::Describe(notes);
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(), [](const Note& n) { return dltest::IsFinal(n.code); }), 1);
  }

  testsupport::TempDir dir_{"mgr"};
  PartsServer server_{dir_.path()};
  fs::path game_ = [this] {
    fs::create_directories(dir_ / "game");
    return dir_ / "game";
  }();
  dltest::WorkerWithFiles worker_{game_};
  std::unique_ptr<dltest::NotifyWindow> window_;
};

TEST_F(DownloadManagerTest, AnEmptyUpdateListPostsZeroAndNothingElse) {
  CLCInstall engine(&worker_.Worker());
  EXPECT_EQ(Run(engine), (std::vector<Note>{{DLNOTIFY_COMPLETE, 0}}));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadManagerTest, SevenFilesRunFiveAtATimeAndEachIsReportedOnce) {
  std::vector<std::string> contents;
  std::vector<CCheckFile*> files;
  long long networkBytes = 0;
  for (int i = 0; i < 7; ++i) {
    contents.push_back(dltest::SampleBytes(150000 + 1000 * i, i + 1));
    const bool compressed = i % 2 == 0;
    files.push_back(AddFile("f" + std::to_string(i) + ".bin", contents.back(), compressed, "?hold=go"));
    networkBytes += static_cast<long long>(compressed ? dltest::Container(contents.back()).size() : contents.back().size());
  }
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(engine.Start(Url().c_str(), nullptr));
  ASSERT_TRUE(window_->PumpUntil([&] { return server_.Requests().size() >= 5; }));
  // Every job waits for the rest of its body: a sixth would have asked by now.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  window_->PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(server_.Requests().size(), 5u);
  server_.Release("go");
  const std::vector<Note> notes = Finish(engine);

  std::vector<Note> expected(7, Note{DLNOTIFY_FILE_DONE, 0});
  expected.push_back(Note{DLNOTIFY_COMPLETE, 0});
  EXPECT_EQ(dltest::WithoutBytes(notes), expected);
  ExpectFinalAfterBytes(notes, Note{DLNOTIFY_COMPLETE, 0});
  EXPECT_EQ(dltest::SumOfBytes(notes), networkBytes);
  EXPECT_EQ(server_.MaxActive(), 5);
  EXPECT_EQ(server_.Requests().size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(testsupport::ReadFile(game_ / ("f" + std::to_string(i) + ".bin")), contents[i]) << i;
    EXPECT_NE(files[i]->m_dwFlags & CHECKFILE_WRITTEN, 0u) << i;
  }
}

// Under the frozen clock a 1 ms wait ends only when the clock is moved, which nothing here does:
// the run completes only because every job that ends wakes the manager, which then fills the freed
// slot and polls at once. The notifications are those of the timed cycle, in its order.
TEST_F(DownloadManagerTest, EveryJobThatEndsWakesTheManagerSoTheRunNeedsNoTimeToPass) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  constexpr int kFiles = 12;
  std::vector<std::string> contents;
  long long networkBytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    contents.push_back(dltest::SampleBytes(1000 + 3000 * i, i + 1));
    const bool compressed = i % 3 != 0;
    AddFile("w" + std::to_string(i) + ".bin", contents.back(), compressed);
    networkBytes += static_cast<long long>(compressed ? dltest::Container(contents.back()).size() : contents.back().size());
  }
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(engine.Start(Url().c_str(), nullptr));
  const bool ended = window_->WaitForFinal();
  if (!ended) {
    // Lets the sleeping manager see the stop, so that the test ends.
    engine.Cancel();
    window_->PumpUntil([&] {
      plat::test::Advance(1);
      return std::any_of(Notes().begin(), Notes().end(), [](const Note& n) { return dltest::IsFinal(n.code); });
    });
  }
  engine.Stop();
  PumpUntilIdle();
  ASSERT_TRUE(ended) << "the manager waited for the clock: " << dltest::Describe(Notes());

  std::vector<Note> expected(kFiles, Note{DLNOTIFY_FILE_DONE, 0});
  expected.push_back(Note{DLNOTIFY_COMPLETE, 0});
  EXPECT_EQ(dltest::WithoutBytes(Notes()), expected);
  ExpectFinalAfterBytes(Notes(), Note{DLNOTIFY_COMPLETE, 0});
  EXPECT_EQ(dltest::SumOfBytes(Notes()), networkBytes);
  EXPECT_LE(server_.MaxActive(), kDownloadJobSlots);
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(testsupport::ReadFile(game_ / ("w" + std::to_string(i) + ".bin")), contents[i]) << i;
  }
}

TEST_F(DownloadManagerTest, AJobFailureStopsTheOthersAndEndsTheRunWithItsCode) {
  // The others take about a second each, so they are still running when the failure is seen.
  CCheckFile* slowA = AddFile("slowA.bin", dltest::SampleBytes(400000, 1), false, "?pieces=100&gap=10");
  worker_.Add(Listed("missing.bin", CHECKFILE_UNCOMPRESSED, {"nothing-here"}));
  CCheckFile* slowB = AddFile("slowB.bin", dltest::SampleBytes(400000, 2), true, "?pieces=100&gap=10");
  CLCInstall engine(&worker_.Worker());
  const std::vector<Note> notes = Run(engine);
  ExpectFinalAfterBytes(notes, Note{DLNOTIFY_CONNECT_FAILED, 404});
  EXPECT_FALSE(Seen(DLNOTIFY_FILE_DONE));
  EXPECT_EQ(slowA->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_EQ(slowB->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_TRUE(GameEntries().empty());
}

TEST_F(DownloadManagerTest, AFileThatCannotBeCreatedEndsTheFirstCycleWithThirteenAndItsCause) {
  fs::create_directories(game_ / "taken.bin");
  AddFile("taken.bin", "bytes", false);
  CLCInstall engine(&worker_.Worker());
  EXPECT_EQ(Run(engine), (std::vector<Note>{{DLNOTIFY_BYTES, 0}, {DLNOTIFY_CREATE_FAILED, CFileException::accessDenied}}));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadManagerTest, AnUnsafeFileNameIsRefusedAsABadPath) {
  worker_.Add(Listed("..\\outside.bin", CHECKFILE_UNCOMPRESSED, {"p"}));
  CLCInstall engine(&worker_.Worker());
  EXPECT_EQ(Run(engine), (std::vector<Note>{{DLNOTIFY_BYTES, 0}, {DLNOTIFY_CREATE_FAILED, CFileException::badPath}}));
  EXPECT_FALSE(fs::exists(dir_ / "outside.bin"));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadManagerTest, WithoutAGameFolderTheRunEndsWithThirteen) {
  AddFile("a.bin", "bytes", false);
  worker_.ForgetGameFolder();
  CLCInstall engine(&worker_.Worker());
  const std::vector<Note> notes = Run(engine);
  ASSERT_EQ(notes.size(), 1u) << dltest::Describe(notes);
  EXPECT_EQ(notes[0].code, unsigned(DLNOTIFY_CREATE_FAILED));
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadManagerTest, AProxyTextThatIsNotHostAndPortEndsTheRunWithFive) {
  AddFile("a.bin", "bytes", false);
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(engine.StartWithProxy(Url().c_str(), nullptr, "no-port-here", "", ""));
  EXPECT_EQ(Finish(engine), (std::vector<Note>{{DLNOTIFY_SESSION_FAILED, 12005}}));
}

TEST_F(DownloadManagerTest, CancelStopsTheRunAndARepeatedRunFetchesOnlyTheRest) {
  CCheckFile* quick = AddFile("quick.bin", "quick bytes", false);
  CCheckFile* slow = AddFile("slow.bin", dltest::SampleBytes(400000, 5), false, "?pieces=100&gap=10");
  {
    CLCInstall engine(&worker_.Worker());
    engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
    ASSERT_TRUE(engine.Start(Url().c_str(), nullptr));
    ASSERT_TRUE(window_->PumpUntil([&] { return Seen(DLNOTIFY_FILE_DONE); }));
    engine.Cancel();
    const std::vector<Note> notes = Finish(engine);
    EXPECT_EQ(notes.back(), (Note{DLNOTIFY_STOPPED, 0}));
    EXPECT_EQ(dltest::WithoutBytes(notes), (std::vector<Note>{{DLNOTIFY_FILE_DONE, 0}, {DLNOTIFY_STOPPED, 0}}));
  }
  EXPECT_NE(quick->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_EQ(slow->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_EQ(GameEntries(), std::vector<std::string>{"quick.bin"});

  worker_.BeginUpdateEnum();
  window_ = std::make_unique<dltest::NotifyWindow>();
  CLCInstall again(&worker_.Worker());
  EXPECT_EQ(dltest::WithoutBytes(Run(again)), (std::vector<Note>{{DLNOTIFY_FILE_DONE, 0}, {DLNOTIFY_COMPLETE, 0}}));
  EXPECT_EQ(GameEntries(), (std::vector<std::string>{"quick.bin", "slow.bin"}));
  const auto requests = server_.Requests();
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/parts/quick.bin.part"; }), 1);
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/parts/slow.bin.part"; }), 2);
}

TEST_F(DownloadManagerTest, CancelEndsARunWhosePartsTrickleOrStallWithinABoundedTime) {
  // Each part would take 100 s at a byte every 100 ms; the last one goes quiet after 20 bytes.
  for (int i = 0; i < 4; ++i) AddFile("t" + std::to_string(i) + ".bin", dltest::SampleBytes(1000, i + 1), false, "?trickle=1&gap=100");
  AddFile("quiet.bin", dltest::SampleBytes(1000, 9), true, "?stall=20");
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(engine.Start(Url().c_str(), nullptr));
  ASSERT_TRUE(window_->PumpUntil([&] { return server_.Requests().size() >= 5; }));
  // The bytes are counted while they trickle, not only once a part is whole.
  EXPECT_TRUE(window_->PumpUntil([&] { return dltest::SumOfBytes(Notes()) >= 20; }, std::chrono::seconds(10)));
  engine.Cancel();
  // A generous bound, far below what any of the parts would take to end by itself.
  EXPECT_TRUE(window_->PumpUntil([&] { return Seen(DLNOTIFY_STOPPED); }, std::chrono::seconds(10)));
  const std::vector<Note> notes = Finish(engine);
  EXPECT_EQ(dltest::WithoutBytes(notes), (std::vector<Note>{{DLNOTIFY_STOPPED, 0}}));
  EXPECT_TRUE(GameEntries().empty());
}

TEST_F(DownloadManagerTest, UrlsThatAreNotPlainHttpAreRefusedAndStopThenReturnsAtOnce) {
  for (const char* url : {"ftp://127.0.0.1/parts/", "https://127.0.0.1/parts/", "http:/127.0.0.1/parts/", "", "parts"}) {
    CLCInstall engine(&worker_.Worker());
    engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
    EXPECT_FALSE(engine.Start(url, nullptr)) << url;
    EXPECT_FALSE(engine.StartWithProxy(url, nullptr, "127.0.0.1:3128", "u", "p")) << url;
    engine.Stop();
    engine.Stop();
  }
  CLCInstall unnamed(&worker_.Worker());
  EXPECT_FALSE(unnamed.Start(nullptr, nullptr));
  PumpUntilIdle();
  EXPECT_TRUE(Notes().empty());
}

TEST_F(DownloadManagerTest, WithoutANotificationWindowTheRunStillWritesItsFiles) {
  CCheckFile* file = AddFile("quiet.bin", "quiet bytes", true);
  CLCInstall engine(&worker_.Worker());
  ASSERT_TRUE(engine.Start(Url().c_str(), nullptr));
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return fs::exists(game_ / "quiet.bin"); }));
  engine.Stop();
  PumpUntilIdle();
  EXPECT_EQ(testsupport::ReadFile(game_ / "quiet.bin"), "quiet bytes");
  EXPECT_NE(file->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(DownloadManagerTest, TheProxysUserAndPasswordGoToTheProxyAndNeverToTheServer) {
  testpeers::ProxyPeer proxy(dir_.path(), "proxyuser:secret");
  AddFile("via.bin", "through the proxy", false);
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(engine.StartWithProxy(Url().c_str(), nullptr, proxy.Address().c_str(), "proxyuser", "secret"));
  EXPECT_EQ(dltest::WithoutBytes(Finish(engine)), (std::vector<Note>{{DLNOTIFY_FILE_DONE, 0}, {DLNOTIFY_COMPLETE, 0}}));
  EXPECT_EQ(testsupport::ReadFile(game_ / "via.bin"), "through the proxy");

  const std::vector<std::string> proxyHeads = proxy.Heads();
  ASSERT_EQ(proxyHeads.size(), 2u);
  EXPECT_EQ(proxyHeads[0].find("Proxy-Authorization"), std::string::npos);
  EXPECT_NE(proxyHeads[1].find("Proxy-Authorization: Basic cHJveHl1c2VyOnNlY3JldA=="), std::string::npos);
  for (const auto& request : server_.Requests()) {
    EXPECT_EQ(request.head.find("Authorization"), std::string::npos) << request.head;
    EXPECT_EQ(request.head.find("secret"), std::string::npos);
  }
}

TEST_F(DownloadManagerTest, ThreadsThatCannotBeMadeFailTheStartOrTheRun) {
  AddFile("a.bin", "bytes", false);
  plat::test::Fail("AfxBeginThread", 1);
  {
    CLCInstall engine(&worker_.Worker());
    EXPECT_FALSE(engine.Start(Url().c_str(), nullptr));
    engine.Stop();
  }
  // The manager's thread is the second asked for, its first job's the third.
  plat::test::Fail("AfxBeginThread", 3);
  CLCInstall engine(&worker_.Worker());
  EXPECT_EQ(Run(engine), (std::vector<Note>{{DLNOTIFY_BYTES, 0}, {DLNOTIFY_OTHER_FAILED, 0}}));
  EXPECT_TRUE(GameEntries().empty());
}

TEST_F(DownloadManagerTest, AStalledPartEndsTheRunWithEightAfterThirtySecondsOfTheLayerClock) {
  AddFile("stall.bin", std::string(50000, 's'), false, "?stall=100");
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(engine.Start(Url().c_str(), nullptr));
  // The 100 bytes are in and the job waits for more when the clock skips.
  ASSERT_TRUE(window_->PumpUntil([&] { return dltest::SumOfBytes(Notes()) == 100; }));
  plat::test::Advance(30500);
  const std::vector<Note> notes = Finish(engine);
  ExpectFinalAfterBytes(notes, Note{DLNOTIFY_READ_FAILED, 12002});
  EXPECT_TRUE(GameEntries().empty());
}

TEST_F(DownloadManagerTest, TheSingleConnectionDownloadWritesEachFileInTurnWithoutTheMark) {
  const std::string first = dltest::SampleBytes(230000, 8);
  const std::string second = dltest::SampleBytes(90000, 9);
  server_.Put("parts/one.1", first.substr(0, 100000));
  server_.Put("parts/one.2", first.substr(100000));
  const std::string packed = dltest::Container(second);
  server_.Put("parts/two.1", packed);
  CCheckFile* one = worker_.Add(Listed("one.bin", CHECKFILE_UNCOMPRESSED, {"one.1", "one.2"}));
  CCheckFile* two = worker_.Add(Listed("sub\\two.bin", 0, {"two.1"}));
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(CLCInstallTestAccess::RunSingle(engine, Url()));
  PumpUntilIdle();

  EXPECT_EQ(dltest::WithoutBytes(Notes()),
            (std::vector<Note>{{DLNOTIFY_FILE_DONE, 0}, {DLNOTIFY_FILE_DONE, 0}, {DLNOTIFY_COMPLETE, 0}}));
  EXPECT_EQ(dltest::SumOfBytes(Notes()), static_cast<long long>(first.size() + packed.size()));
  EXPECT_EQ(testsupport::ReadFile(game_ / "one.bin"), first);
  EXPECT_EQ(testsupport::ReadFile(game_ / "sub/two.bin"), second);
  EXPECT_EQ(dltest::LastWriteOf(game_ / "sub/two.bin"), 132223104012345670ull);
  EXPECT_EQ(one->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_EQ(two->m_dwFlags & CHECKFILE_WRITTEN, 0u);
}

TEST_F(DownloadManagerTest, TheSingleConnectionDownloadEndsAtTheFirstFailureWithTheJobsCode) {
  server_.Put("parts/ok", "fine");
  worker_.Add(Listed("ok.bin", CHECKFILE_UNCOMPRESSED, {"ok"}));
  worker_.Add(Listed("gone.bin", CHECKFILE_UNCOMPRESSED, {"gone"}));
  worker_.Add(Listed("never.bin", CHECKFILE_UNCOMPRESSED, {"ok"}));
  CLCInstall engine(&worker_.Worker());
  engine.SetNotifyWindow(window_->Handle(), dltest::kNotifyMessage);
  ASSERT_TRUE(CLCInstallTestAccess::RunSingle(engine, Url()));
  PumpUntilIdle();
  EXPECT_EQ(dltest::WithoutBytes(Notes()), (std::vector<Note>{{DLNOTIFY_FILE_DONE, 0}, {DLNOTIFY_CONNECT_FAILED, 404}}));
  EXPECT_EQ(GameEntries(), std::vector<std::string>{"ok.bin"});
}

}  // namespace
