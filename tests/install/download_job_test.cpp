// CLCDownloadJob against the parts server: raw and compressed parts, the file's times and written
// flag, the error codes with their details, names that would leave the game folder, stop, and the
// request time-out on the layer clock.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download_job_support.h"
#include "install/download_job.h"
#include "platform/framework.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "util/download_notify_codes.h"

namespace {

namespace fs = std::filesystem;
using dltest::MakeRecord;
using testpeers::PartsServer;

class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::UseClock(plat::ClockMode::Virtual);
    fs::create_directories(game_);
    session_ = std::make_unique<CInternetSession>(nullptr, 1, INTERNET_OPEN_TYPE_DIRECT);
    connection_.reset(session_->GetHttpConnection("127.0.0.1", server_.Port()));
  }
  void TearDown() override {
    connection_.reset();
    session_.reset();
    plat::test::Reset();
  }

  std::string Destination(const std::string& name) const { return (game_ / name).string(); }

  // Opens and runs the job to its end; the state it ended in (3 when the open failed).
  int Run(CLCDownloadJob& job, CCheckFile& record, const std::string& name) {
    if (!job.Open(connection_.get(), &record, Destination(name).c_str(), "/")) return job.GetState();
    job.Start();
    EXPECT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
    return job.GetState();
  }

  // Every entry of the game folder, relative, sorted.
  std::vector<std::string> GameEntries() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(game_)) out.push_back(fs::relative(entry.path(), game_).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testsupport::TempDir dir_{"job"};
  PartsServer server_{dir_.path()};
  fs::path game_ = dir_ / "game";
  std::unique_ptr<CInternetSession> session_;
  std::unique_ptr<CHttpConnection> connection_;
};

TEST_F(DownloadJobTest, RawPartsAreWrittenInOrderWithTheRecordsTimes) {
  const std::string first = dltest::SampleBytes(150000, 1);
  const std::string second = dltest::SampleBytes(70000, 2);
  server_.Put("p/a.1", first);
  server_.Put("p/a.2", second);
  auto record = MakeRecord("data/a.bin", CHECKFILE_UNCOMPRESSED, {"p/a.1", "p/a.2"});
  {
    CLCDownloadJob job;
    ASSERT_EQ(Run(job, *record, "data/a.bin"), CLCDownloadJob::STATE_DONE);
  }
  EXPECT_EQ(testsupport::ReadFile(game_ / "data/a.bin"), first + second);
  EXPECT_EQ(dltest::LastWriteOf(game_ / "data/a.bin"), 132223104012345670ull);
  EXPECT_EQ(record->m_dwFlags, DWORD(CHECKFILE_UNCOMPRESSED | CHECKFILE_WRITTEN));
  EXPECT_EQ(GameEntries(), (std::vector<std::string>{"data", "data/a.bin"}));

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].head.substr(0, requests[0].head.find("\r\n")), "GET /p/a.1 HTTP/1.1");
  EXPECT_EQ(requests[1].target, "/p/a.2");
}

TEST_F(DownloadJobTest, CompressedPartsAreDecodedOneContainerEach) {
  // More than one output block of the decoder, and more than one read, per part.
  const std::string first = dltest::SampleBytes(1300000, 3);
  const std::string second = dltest::SampleBytes(40000, 4);
  const std::string c1 = dltest::Container(first);
  const std::string c2 = dltest::Container(second);
  server_.Put("c.1", c1);
  server_.Put("c.2", c2);
  auto record = MakeRecord("c.bin", 0, {"c.1", "c.2"});
  CLCDownloadJob job;
  ASSERT_EQ(Run(job, *record, "c.bin"), CLCDownloadJob::STATE_DONE) << job.GetErrorCode() << ":" << job.GetErrorDetail();
  EXPECT_EQ(testsupport::ReadFile(game_ / "c.bin"), first + second);
  EXPECT_EQ(record->m_dwFlags, DWORD(CHECKFILE_WRITTEN));
  // Progress counts the bytes as they came from the network, once.
  EXPECT_EQ(job.TakeReceivedBytes(), c1.size() + c2.size());
  EXPECT_EQ(job.TakeReceivedBytes(), 0u);
}

TEST_F(DownloadJobTest, AnEmptyPartBodyAddsNothingAndTheNextPartFollows) {
  server_.Put("a", "AAAA");
  server_.Put("empty", "");
  server_.Put("b", "BB");
  const std::string packed = dltest::Container("compressed");
  server_.Put("c", packed);
  auto raw = MakeRecord("raw.bin", CHECKFILE_UNCOMPRESSED, {"a", "empty", "b"});
  auto compressed = MakeRecord("packed.bin", 0, {"empty", "c", "empty"});
  CLCDownloadJob rawJob;
  CLCDownloadJob compressedJob;
  ASSERT_EQ(Run(rawJob, *raw, "raw.bin"), CLCDownloadJob::STATE_DONE);
  ASSERT_EQ(Run(compressedJob, *compressed, "packed.bin"), CLCDownloadJob::STATE_DONE);
  EXPECT_EQ(testsupport::ReadFile(game_ / "raw.bin"), "AAAABB");
  EXPECT_EQ(testsupport::ReadFile(game_ / "packed.bin"), "compressed");
}

TEST_F(DownloadJobTest, ASendThatFailsFiveTimesSucceedsOnTheSixthAttempt) {
  server_.Put("flaky", "payload");
  auto record = MakeRecord("flaky.bin", CHECKFILE_UNCOMPRESSED, {"flaky?failsends=5"});
  CLCDownloadJob job;
  ASSERT_EQ(Run(job, *record, "flaky.bin"), CLCDownloadJob::STATE_DONE);
  EXPECT_EQ(testsupport::ReadFile(game_ / "flaky.bin"), "payload");
  EXPECT_EQ(server_.Requests().size(), 6u);
}

TEST_F(DownloadJobTest, AReadOnlyDestinationIsReplaced) {
  server_.Put("new", "new bytes");
  testsupport::WriteFile(game_ / "ro.bin", "old");
  ::chmod((game_ / "ro.bin").c_str(), 0444);
  auto record = MakeRecord("ro.bin", CHECKFILE_UNCOMPRESSED, {"new"});
  CLCDownloadJob job;
  ASSERT_EQ(Run(job, *record, "ro.bin"), CLCDownloadJob::STATE_DONE);
  EXPECT_EQ(testsupport::ReadFile(game_ / "ro.bin"), "new bytes");
}

// A failed job leaves the old file as it was, no temporary beside it once deleted, and no mark.
struct FailureCase {
  const char* name;
  DWORD flags;
  std::function<std::vector<std::string>(const PartsServer&)> parts;
  int code;
  int detail;
};

class DownloadJobFailure : public DownloadJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadJobFailure, EndsInStateThreeWithItsCodeAndKeepsTheOldFile) {
  const FailureCase& c = GetParam();
  testsupport::WriteFile(game_ / "f.bin", "old");
  auto record = MakeRecord("f.bin", c.flags, c.parts(server_));
  {
    CLCDownloadJob job;
    ASSERT_EQ(Run(job, *record, "f.bin"), CLCDownloadJob::STATE_FAILED);
    EXPECT_EQ(job.GetErrorCode(), c.code);
    EXPECT_EQ(job.GetErrorDetail(), c.detail);
  }
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_EQ(testsupport::ReadFile(game_ / "f.bin"), "old");
  EXPECT_EQ(GameEntries(), std::vector<std::string>{"f.bin"});
}

std::string Corrupted(std::string container) {
  for (size_t i = 20; i < container.size(); i += 7) container[i] = static_cast<char>(container[i] ^ 0x5A);
  return container;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadJobFailure,
    ::testing::Values(
        FailureCase{"NotFound", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer&) { return std::vector<std::string>{"missing"}; }, DLNOTIFY_CONNECT_FAILED, 404},
        FailureCase{"ServerError", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer&) { return std::vector<std::string>{"x?status=500"}; }, DLNOTIFY_CONNECT_FAILED,
                    500},
        FailureCase{"SecondPartNotFound", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("one", std::string(5000, '1'));
                      return std::vector<std::string>{"one", "two"};
                    },
                    DLNOTIFY_CONNECT_FAILED, 404},
        FailureCase{"PartWithoutContainerHeader", 0,
                    [](const PartsServer& s) {
                      s.Put("plain", "these bytes are no container at all");
                      return std::vector<std::string>{"plain"};
                    },
                    DLNOTIFY_DECODE_FAILED, -2},
        FailureCase{"CorruptStream", 0,
                    [](const PartsServer& s) {
                      s.Put("bad", Corrupted(dltest::Container(dltest::SampleBytes(200000))));
                      return std::vector<std::string>{"bad"};
                    },
                    DLNOTIFY_DECODE_FAILED, -3},
        FailureCase{"StreamEndsBeforeItsEnd", 0,
                    [](const PartsServer& s) {
                      const std::string whole = dltest::Container(dltest::SampleBytes(200000));
                      s.Put("cut", whole.substr(0, whole.size() / 2));
                      return std::vector<std::string>{"cut"};
                    },
                    DLNOTIFY_DECODE_FAILED, -5},
        FailureCase{"BodyShorterThanAnnounced", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("short", std::string(9000, 's'));
                      return std::vector<std::string>{"short?short=100"};
                    },
                    DLNOTIFY_READ_FAILED, 12030},
        FailureCase{"EverySendFails", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("never", "x");
                      return std::vector<std::string>{"never?failsends=6"};
                    },
                    DLNOTIFY_REQUEST_FAILED, 12152}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(DownloadJobTest, ANeverAnsweringPortFailsAfterSixAttemptsWithElevenAndTheNumber) {
  // A port that was just free: nobody listens there.
  const auto refusing = session_->GetHttpConnection("127.0.0.1", 1);
  std::unique_ptr<CHttpConnection> owner(refusing);
  auto record = MakeRecord("r.bin", CHECKFILE_UNCOMPRESSED, {"x"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(refusing, record.get(), Destination("r.bin").c_str(), "/"));
  job.Start();
  job.Stop();
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_REQUEST_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), 12029);
}

struct UnsafeName {
  const char* label;
  const char* file;
  const char* part;
};

class DownloadJobUnsafeName : public DownloadJobTest, public ::testing::WithParamInterface<UnsafeName> {};

TEST_P(DownloadJobUnsafeName, IsRefusedBeforeAnythingIsWrittenOrRequested) {
  const UnsafeName& c = GetParam();
  auto record = MakeRecord(c.file, CHECKFILE_UNCOMPRESSED, {c.part});
  CLCDownloadJob job;
  const std::string destination = (game_.string() + "\\") + c.file;
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), destination.c_str(), "/"));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_CREATE_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), CFileException::badPath);
  EXPECT_TRUE(GameEntries().empty());
  EXPECT_FALSE(fs::exists(dir_ / "escaped.bin"));
  EXPECT_TRUE(server_.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadJobUnsafeName,
                         ::testing::Values(UnsafeName{"ParentOfTheFolder", "..\\escaped.bin", "p"},
                                           UnsafeName{"ParentInside", "sub\\..\\..\\escaped.bin", "p"},
                                           UnsafeName{"SlashParent", "sub/../../escaped.bin", "p"},
                                           UnsafeName{"Absolute", "\\tmp\\escaped.bin", "p"},
                                           UnsafeName{"Drive", "C:escaped.bin", "p"},
                                           UnsafeName{"PartAboveTheUrlPath", "ok.bin", "../../secret"},
                                           UnsafeName{"AbsolutePart", "ok.bin", "/etc/passwd"}),
                         [](const ::testing::TestParamInfo<UnsafeName>& info) { return info.param.label; });

struct UncreatableCase {
  const char* label;
  std::function<void(const fs::path& game)> prepare;
  const char* name;
  int cause;
};

class DownloadJobUncreatable : public DownloadJobTest, public ::testing::WithParamInterface<UncreatableCase> {};

TEST_P(DownloadJobUncreatable, OpenFailsWithThirteenAndTheCause) {
  const UncreatableCase& c = GetParam();
  c.prepare(game_);
  auto record = MakeRecord(c.name, CHECKFILE_UNCOMPRESSED, {"p"});
  CLCDownloadJob job;
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), Destination(c.name).c_str(), "/"));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_CREATE_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), c.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadJobUncreatable,
    ::testing::Values(
        UncreatableCase{"AFolderWhereTheFileGoes", [](const fs::path& g) { fs::create_directories(g / "taken"); }, "taken",
                        CFileException::accessDenied},
        UncreatableCase{"AFileWhereAFolderGoes", [](const fs::path& g) { testsupport::WriteFile(g / "plain", "x"); },
                        "plain/inner.bin", CFileException::badPath}),
    [](const ::testing::TestParamInfo<UncreatableCase>& info) { return info.param.label; });

TEST_F(DownloadJobTest, AStopDuringTheTransferEndsInStateFourWithoutMarkOrTimes) {
  // About a second of body in small pieces: reads keep returning, so the flag is seen soon.
  server_.Put("slow", dltest::SampleBytes(400000));
  auto record = MakeRecord("slow.bin", CHECKFILE_UNCOMPRESSED, {"slow?pieces=100&gap=10"});
  {
    CLCDownloadJob job;
    ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("slow.bin").c_str(), "/"));
    job.Start();
    ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
    job.Stop();
    EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_STOPPED);
    job.Stop();  // a second stop finds no thread
  }
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_TRUE(GameEntries().empty());
}

TEST_F(DownloadJobTest, AWriteFailureOnTheLastChunkIsFourteenWithTheCause) {
  server_.Put("w.1", std::string(40 * 1024, 'a'));
  server_.Put("w.2", std::string(60 * 1024, 'b'));
  auto record = MakeRecord("w.bin", CHECKFILE_UNCOMPRESSED, {"w.1", "w.2"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("w.bin").c_str(), "/"));
  // Files beyond 64 KiB cannot grow while the limit holds: the second part's write fails.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &limit);
  job.Start();
  const bool ended = PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; });
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(ended);
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_WRITE_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), CFileException::diskFull);
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_FALSE(fs::exists(game_ / "w.bin"));
}

TEST_F(DownloadJobTest, AStalledPartFailsAfterThirtySecondsOfTheLayerClock) {
  server_.Put("stall", std::string(50000, 'z'));
  auto record = MakeRecord("stall.bin", CHECKFILE_UNCOMPRESSED, {"stall?stall=1000"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("stall.bin").c_str(), "/"));
  job.Start();
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
  plat::test::Advance(29000);
  Sleep(50);
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_RUNNING);
  plat::test::Advance(1500);
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_READ_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), 12002);
}

TEST_F(DownloadJobTest, OpenWithoutItsArgumentsRecordsNothing) {
  auto record = MakeRecord("a.bin", 0, {"p"});
  CLCDownloadJob job;
  EXPECT_FALSE(job.Open(nullptr, record.get(), Destination("a.bin").c_str(), "/"));
  EXPECT_FALSE(job.Open(connection_.get(), nullptr, Destination("a.bin").c_str(), "/"));
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), "", "/"));
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), Destination("a.bin").c_str(), ""));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_NEW);
  EXPECT_EQ(job.GetErrorCode(), 0);
  EXPECT_TRUE(GameEntries().empty());
}

}  // namespace
