// CLCDownloadJob against the parts server: raw and compressed parts, the file's times and written
// flag, the error codes with their details, names that would leave the game folder, stop, and the
// request time-out on the layer clock.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "download_job_support.h"
#include "file_size_limit.h"
#include "install/download_job.h"
#include "platform/framework.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "util/download_notify_codes.h"
#include "xvd_fixtures.h"

namespace {

namespace fs = std::filesystem;
using dltest::MakeRecord;
using testpeers::PartsServer;

// Gives each test a server, a game folder below the server's root, and one open connection. Tests
// put parts on the server, build a record from them, run a job, and then look at the job's state,
// the record's flags and the folder.
class DownloadJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // On the virtual clock a time-out comes when a test moves the time forward, so a slow machine
    // cannot cause one.
    plat::test::UseClock(plat::ClockMode::Virtual);
    fs::create_directories(game_);
    session_ = std::make_unique<CInternetSession>(nullptr, 1, INTERNET_OPEN_TYPE_DIRECT);
    connection_.reset(session_->GetHttpConnection("127.0.0.1", server_.Port()));
  }
  void TearDown() override {
    // The connection belongs to the session and has to go first. The platform state is reset once
    // neither is left.
    connection_.reset();
    session_.reset();
    plat::test::Reset();
  }

  std::string Destination(const std::string& name) const { return (game_ / name).string(); }

  // A record as the file information lists it for the parts now on the server.
  std::unique_ptr<CCheckFile> Record(const std::string& name, DWORD flags, const std::vector<std::string>& parts) const {
    // The sizes are read from the server's folder at this moment, so parts must be put there
    // before this call. A part that is not there is listed with 0 bytes.
    return dltest::ListAsServed(MakeRecord(name, flags, parts), server_.Root());
  }

  // Opens and runs the job to its end; the state it ended in (3 when the open failed).
  int Run(CLCDownloadJob& job, CCheckFile& record, const std::string& name) {
    if (!job.Open(connection_.get(), &record, Destination(name).c_str(), "/")) return job.GetState();
    job.Start();
    // Done, failed and stopped are the highest states, so one comparison covers each way a job can
    // end.
    EXPECT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
    return job.GetState();
  }

  // Starts the job and waits for its end while files cannot grow beyond `bytes`.
  static bool RunUnderFileSizeLimit(CLCDownloadJob& job, rlim_t bytes) {
    // The limit holds until this function returns, so the files a test touches afterwards are not
    // affected by it.
    installtest::FileSizeLimit limit(bytes);
    job.Start();
    return PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; });
  }

  // Every entry of the game folder, relative, sorted.
  std::vector<std::string> GameEntries() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(game_)) out.push_back(fs::relative(entry.path(), game_).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The order of these members matters: the server and the game folder are built from dir_, and
  // the connection is declared after the session it comes from.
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
  auto record = Record("data/a.bin", CHECKFILE_UNCOMPRESSED, {"p/a.1", "p/a.2"});
  {
    // The job's own scope makes it go away before the folder is listed, so anything it leaves
    // behind would show up there.
    CLCDownloadJob job;
    ASSERT_EQ(Run(job, *record, "data/a.bin"), CLCDownloadJob::STATE_DONE);
  }
  EXPECT_EQ(testsupport::ReadFile(game_ / "data/a.bin"), first + second);
  // The time comes from the record, not from the moment of writing. Its last digits, 2345670
  // ticks, show that the part below a second is kept too.
  EXPECT_EQ(dltest::LastWriteOf(game_ / "data/a.bin"), 132223104012345670ull);
  // The whole flag word is compared, so the job may add the written mark and must change nothing
  // else.
  EXPECT_EQ(record->m_dwFlags, DWORD(CHECKFILE_UNCOMPRESSED | CHECKFILE_WRITTEN));
  EXPECT_EQ(GameEntries(), (std::vector<std::string>{"data", "data/a.bin"}));

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The full first line is checked once, since it fixes the method and the protocol version as
  // well as the path.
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
  // Without the uncompressed flag each part is taken for a container of its own. The listed size
  // is the sum of the two decoded sizes, 1340000 bytes.
  auto record = Record("c.bin", 0, {"c.1", "c.2"});
  CLCDownloadJob job;
  ASSERT_EQ(Run(job, *record, "c.bin"), CLCDownloadJob::STATE_DONE) << job.GetErrorCode() << ":" << job.GetErrorDetail();
  EXPECT_EQ(testsupport::ReadFile(game_ / "c.bin"), first + second);
  EXPECT_EQ(record->m_dwFlags, DWORD(CHECKFILE_WRITTEN));
  // Progress counts the bytes as they came from the network, once.
  EXPECT_EQ(job.TakeReceivedBytes(), c1.size() + c2.size());
  // Taking the count also sets it back to 0, so a caller can add up what it takes without counting
  // bytes twice.
  EXPECT_EQ(job.TakeReceivedBytes(), 0u);
}

TEST_F(DownloadJobTest, AnEmptyRawPartAddsNothingAndTheNextPartFollows) {
  server_.Put("a", "AAAA");
  server_.Put("empty", "");
  server_.Put("b", "BB");
  // The listed sizes are 4, 0 and 2 bytes. An empty raw part matches its size and is no error,
  // unlike an empty compressed one.
  auto raw = Record("raw.bin", CHECKFILE_UNCOMPRESSED, {"a", "empty", "b"});
  CLCDownloadJob rawJob;
  ASSERT_EQ(Run(rawJob, *raw, "raw.bin"), CLCDownloadJob::STATE_DONE);
  EXPECT_EQ(testsupport::ReadFile(game_ / "raw.bin"), "AAAABB");
}

TEST_F(DownloadJobTest, ASendThatFailsFiveTimesSucceedsOnTheSixthAttempt) {
  server_.Put("flaky", "payload");
  // Five failed sends and one good one make the six requests counted below. One more failure would
  // use up the attempts, as the EverySendFails case shows.
  auto record = Record("flaky.bin", CHECKFILE_UNCOMPRESSED, {"flaky?failsends=5"});
  CLCDownloadJob job;
  ASSERT_EQ(Run(job, *record, "flaky.bin"), CLCDownloadJob::STATE_DONE);
  EXPECT_EQ(testsupport::ReadFile(game_ / "flaky.bin"), "payload");
  EXPECT_EQ(server_.Requests().size(), 6u);
}

TEST_F(DownloadJobTest, AReadOnlyDestinationIsReplaced) {
  server_.Put("new", "new bytes");
  // Mode 0444 keeps ordinary users from opening the old file for writing, so success means that
  // the file was replaced or its mode was changed first.
  testsupport::WriteFile(game_ / "ro.bin", "old");
  ::chmod((game_ / "ro.bin").c_str(), 0444);
  auto record = Record("ro.bin", CHECKFILE_UNCOMPRESSED, {"new"});
  CLCDownloadJob job;
  ASSERT_EQ(Run(job, *record, "ro.bin"), CLCDownloadJob::STATE_DONE);
  EXPECT_EQ(testsupport::ReadFile(game_ / "ro.bin"), "new bytes");
}

// A failed job leaves the old file as it was, no temporary beside it once deleted, and no mark.
struct FailureCase {
  const char* name;
  DWORD flags;
  // A function and not a list, because the parts have to be put on the fixture's server, which
  // does not exist yet when the cases are built.
  std::function<std::vector<std::string>(const PartsServer&)> parts;
  int code;
  int detail;
};

class DownloadJobFailure : public DownloadJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadJobFailure, EndsInStateThreeWithItsCodeAndKeepsTheOldFile) {
  const FailureCase& c = GetParam();
  // The old content is there before the job starts, so the test can tell an untouched file from
  // one that was cut or partly written.
  testsupport::WriteFile(game_ / "f.bin", "old");
  auto record = Record("f.bin", c.flags, c.parts(server_));
  {
    // Leaving this scope deletes the job. Only after that must the folder hold nothing but the old
    // file.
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
  // Starts at byte 20, behind the 12-byte header and the first 8 bytes of the stream, and flips
  // bits at 20, 27, 34 and so on. The container is still recognised, so the error arises inside
  // the stream.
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
                      // The first part arrives whole and the second is never put on the server.
                      // The 5000 good bytes must not reach the old file.
                      s.Put("one", std::string(5000, '1'));
                      return std::vector<std::string>{"one", "two"};
                    },
                    DLNOTIFY_CONNECT_FAILED, 404},
        FailureCase{"PartWithoutContainerHeader", 0,
                    [](const PartsServer& s) {
                      // Long enough at 35 bytes to hold a header, so it is refused for its content
                      // and not for its length.
                      s.Put("plain", "these bytes are no container at all");
                      return std::vector<std::string>{"plain"};
                    },
                    DLNOTIFY_DECODE_FAILED, -2},
        FailureCase{"CorruptStream", 0,
                    [](const PartsServer& s) {
                      // The header is intact and the stream is not, which gives -3 where a bad
                      // header gives -2.
                      s.Put("bad", Corrupted(dltest::Container(dltest::SampleBytes(200000))));
                      return std::vector<std::string>{"bad"};
                    },
                    DLNOTIFY_DECODE_FAILED, -3},
        FailureCase{"StreamEndsBeforeItsEnd", 0,
                    [](const PartsServer& s) {
                      const std::string whole = dltest::Container(dltest::SampleBytes(200000));
                      // The header still announces 200000 bytes, and what is left of the stream is
                      // valid. Only the missing end gives the job away, with -5.
                      s.Put("cut", whole.substr(0, whole.size() / 2));
                      return std::vector<std::string>{"cut"};
                    },
                    DLNOTIFY_DECODE_FAILED, -5},
        // An empty answer is no container, even between whole ones.
        FailureCase{"EmptyCompressedPart", 0,
                    [](const PartsServer& s) {
                      // The good container comes first, so the job must check each part anew and
                      // not only the first.
                      s.Put("c", dltest::Container("compressed"));
                      s.Put("empty", "");
                      return std::vector<std::string>{"c", "empty"};
                    },
                    DLNOTIFY_DECODE_FAILED, -2},
        // A container header that arrives a byte at a time still reaches the decoder whole, so
        // the part's real fault shows: its stream ends early.
        FailureCase{"TrickledContainerCutShort", 0,
                    [](const PartsServer& s) {
                      const std::string whole = dltest::Container(dltest::SampleBytes(3000));
                      // Forty bytes are the 12 of the header and 28 of the stream. If single bytes
                      // were judged as they come, the code would be -2 for a bad header and not
                      // -5.
                      s.Put("cut", whole.substr(0, 40));
                      return std::vector<std::string>{"cut?trickle=1&gap=5"};
                    },
                    DLNOTIFY_DECODE_FAILED, -5},
        // Without a length the end of the connection ends the body: a cut answer is caught by the
        // part's listed size, and so is one that runs on.
        FailureCase{"RawPartCutWithoutLength", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("half", std::string(9000, 'h'));
                      // Half of the 9000 listed bytes arrive, and the closed connection looks like
                      // a normal end, so the comparison with the listed size has to find the loss.
                      return std::vector<std::string>{"half?close&short=4500"};
                    },
                    DLNOTIFY_READ_FAILED, 12030},
        FailureCase{"RawPartLongerThanListed", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("long", std::string(9000, 'l'));
                      // The same comparison the other way round: too many bytes end with 12152,
                      // too few with 12030.
                      return std::vector<std::string>{"long?extra=100"};
                    },
                    DLNOTIFY_READ_FAILED, 12152},
        FailureCase{"BodyShorterThanAnnounced", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("short", std::string(9000, 's'));
                      // This answer does state its length, and a cut body ends with the same code
                      // and detail as one without a length.
                      return std::vector<std::string>{"short?short=100"};
                    },
                    DLNOTIFY_READ_FAILED, 12030},
        FailureCase{"EverySendFails", CHECKFILE_UNCOMPRESSED,
                    [](const PartsServer& s) {
                      s.Put("never", "x");
                      // All six attempts fail, so no answer ever comes and the code is that of a
                      // failed request, not of a failed connection status such as 404.
                      return std::vector<std::string>{"never?failsends=6"};
                    },
                    DLNOTIFY_REQUEST_FAILED, 12152}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(DownloadJobTest, ANeverAnsweringPortFailsAfterSixAttemptsWithElevenAndTheNumber) {
  // A port that was just free: nobody listens there.
  const auto refusing = session_->GetHttpConnection("127.0.0.1", 1);
  // The caller owns the connection that GetHttpConnection returns. It is declared before the job,
  // so the job is destroyed first and never outlives it.
  std::unique_ptr<CHttpConnection> owner(refusing);
  auto record = Record("r.bin", CHECKFILE_UNCOMPRESSED, {"x"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(refusing, record.get(), Destination("r.bin").c_str(), "/"));
  job.Start();
  // Not stopped: a stop would end the sends at once.
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
  // The job has already ended, so this call must leave the failed state and its error as they are.
  job.Stop();
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_REQUEST_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), 12029);
}

// In each case either the file name or the part name is unacceptable, and the other one is
// ordinary.
struct UnsafeName {
  const char* label;
  const char* file;
  const char* part;
};

class DownloadJobUnsafeName : public DownloadJobTest, public ::testing::WithParamInterface<UnsafeName> {};

TEST_P(DownloadJobUnsafeName, IsRefusedBeforeAnythingIsWrittenOrRequested) {
  const UnsafeName& c = GetParam();
  auto record = Record(c.file, CHECKFILE_UNCOMPRESSED, {c.part});
  CLCDownloadJob job;
  // Joined by hand with a backslash, so the name reaches the job exactly as the list spells it. A
  // path join would treat an absolute name differently.
  const std::string destination = (game_.string() + "\\") + c.file;
  // The refusal has to come from Open. The job is never started, so no thread can have written or
  // requested anything.
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), destination.c_str(), "/"));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_CREATE_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), CFileException::badPath);
  EXPECT_TRUE(GameEntries().empty());
  // One level above the game folder is where most of these names would land. That place is outside
  // what GameEntries lists, so it needs its own check.
  EXPECT_FALSE(fs::exists(dir_ / "escaped.bin"));
  EXPECT_TRUE(server_.Requests().empty());
}

// Six cases have a bad file name and two a bad part name. "sub\..\..\escaped.bin" goes down one
// level and up two, so it ends above the folder although it does not start with dots; the slash
// form does the same.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadJobUnsafeName,
                         ::testing::Values(UnsafeName{"ParentOfTheFolder", "..\\escaped.bin", "p"},
                                           UnsafeName{"ParentInside", "sub\\..\\..\\escaped.bin", "p"},
                                           UnsafeName{"SlashParent", "sub/../../escaped.bin", "p"},
                                           UnsafeName{"Absolute", "\\tmp\\escaped.bin", "p"},
                                           UnsafeName{"Drive", "C:escaped.bin", "p"},
                                           // No Windows name holds it, and working names do.
                                           UnsafeName{"WorkingMark", "a|b.bin", "p"},
                                           UnsafeName{"PartWithAScheme", "ok.bin", "http://elsewhere/x"},
                                           UnsafeName{"PartWithAHost", "ok.bin", "//elsewhere/x"}),
                         [](const ::testing::TestParamInfo<UnsafeName>& info) { return info.param.label; });

struct UncreatableCase {
  const char* label;
  // Puts the obstacle into the game folder before the job is opened.
  std::function<void(const fs::path& game)> prepare;
  const char* name;
  int cause;
};

class DownloadJobUncreatable : public DownloadJobTest, public ::testing::WithParamInterface<UncreatableCase> {};

TEST_P(DownloadJobUncreatable, OpenFailsWithThirteenAndTheCause) {
  const UncreatableCase& c = GetParam();
  c.prepare(game_);
  auto record = Record(c.name, CHECKFILE_UNCOMPRESSED, {"p"});
  CLCDownloadJob job;
  // The destination is tried in Open already, so a caller learns of the obstacle before any byte
  // is requested.
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), Destination(c.name).c_str(), "/"));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_CREATE_FAILED);
  // The code is the same for each obstacle and only the detail tells them apart.
  EXPECT_EQ(job.GetErrorDetail(), c.cause);
}

// A folder in the file's place gives accessDenied. A file in a folder's place gives badPath, the
// same detail a refused name gets.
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
  // A hundred pieces with 10 ms between them make the second the body takes.
  auto record = Record("slow.bin", CHECKFILE_UNCOMPRESSED, {"slow?pieces=100&gap=10"});
  {
    CLCDownloadJob job;
    ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("slow.bin").c_str(), "/"));
    job.Start();
    // Waiting for the request makes sure the stop meets a running transfer and not a job that has
    // not yet connected.
    ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
    job.Stop();
    // The state is read right after Stop returns, without a wait, so Stop has to come back only
    // when the thread has ended.
    EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_STOPPED);
    job.Stop();  // a second stop finds no thread
  }
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  // The file never existed under its own name, and the working file went with the job.
  EXPECT_TRUE(GameEntries().empty());
}

TEST_F(DownloadJobTest, AWriteFailureOnTheLastChunkIsFourteenWithTheCause) {
  // The first 40 KiB stay below the limit. The second part would bring the file to 100 KiB and
  // passes 64 KiB after 24 KiB of its own, so the failure falls into the last part.
  server_.Put("w.1", std::string(40 * 1024, 'a'));
  server_.Put("w.2", std::string(60 * 1024, 'b'));
  auto record = Record("w.bin", CHECKFILE_UNCOMPRESSED, {"w.1", "w.2"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("w.bin").c_str(), "/"));
  // Files beyond 64 KiB cannot grow while the limit holds: the second part's write fails.
  ASSERT_TRUE(RunUnderFileSizeLimit(job, 64 * 1024));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_WRITE_FAILED);
  // The system's refusal to let the file grow is reported with the same detail as a full disk.
  EXPECT_EQ(job.GetErrorDetail(), CFileException::diskFull);
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  // Checked while the job still exists: even before its clean-up, no partial file stands under the
  // final name.
  EXPECT_FALSE(fs::exists(game_ / "w.bin"));
}

TEST_F(DownloadJobTest, AStalledPartFailsAfterThirtySecondsOfTheLayerClock) {
  server_.Put("stall", std::string(50000, 'z'));
  // The server sends the beginning of the part and then nothing more, with the connection left
  // open, so only a time-out can end the wait.
  auto record = Record("stall.bin", CHECKFILE_UNCOMPRESSED, {"stall?stall=1000"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("stall.bin").c_str(), "/"));
  job.Start();
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
  // 29 seconds are still within the limit of 30. The further 1.5 seconds below make 30.5 and pass
  // it.
  plat::test::Advance(29000);
  // Gives the job's thread real time to react, so that a time-out that comes too early would be
  // seen in the next line.
  Sleep(50);
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_RUNNING);
  plat::test::Advance(1500);
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_READ_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), 12002);
}

TEST_F(DownloadJobTest, OpenWithoutItsArgumentsRecordsNothing) {
  auto record = Record("a.bin", 0, {"p"});
  CLCDownloadJob job;
  // Each of the four calls lacks one argument and is otherwise complete, so each check is tried
  // alone.
  EXPECT_FALSE(job.Open(nullptr, record.get(), Destination("a.bin").c_str(), "/"));
  EXPECT_FALSE(job.Open(connection_.get(), nullptr, Destination("a.bin").c_str(), "/"));
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), "", "/"));
  EXPECT_FALSE(job.Open(connection_.get(), record.get(), Destination("a.bin").c_str(), ""));
  // Unlike a refused name, a missing argument does not count as a failed job: the state stays new
  // and no error is set.
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_NEW);
  EXPECT_EQ(job.GetErrorCode(), 0);
  EXPECT_TRUE(GameEntries().empty());
}

// A part name is only appended to the URL path: going up or starting with a slash stays on the
// server, which resolves it.
TEST_F(DownloadJobTest, PartNamesAreAppendedToTheUrlPathAsTheyAre) {
  server_.Put("common/a.bin.xvd", "shared bytes");
  // The second case shows that the two strings are joined as they are: "/common" and "/a.bin.xvd"
  // need no slash between them, and none is added.
  struct Case {
    const char* urlPath;
    const char* part;
    const char* target;
  } cases[] = {
      {"/parts/x/", "../../common/a.bin.xvd", "/parts/x/../../common/a.bin.xvd"},
      {"/common", "/a.bin.xvd", "/common/a.bin.xvd"},
  };
  for (const Case& c : cases) {
    auto record = Record("a.bin", CHECKFILE_UNCOMPRESSED, {c.part});
    // The sizes are set by hand, since these part names do not lead to the file when taken
    // relative to the server's folder. "shared bytes" has 12 bytes.
    record->m_parts[0].m_qwDownloadSize = 12;
    record->m_qwSize = 12;
    CLCDownloadJob job;
    ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("a.bin").c_str(), c.urlPath)) << c.part;
    job.Start();
    ASSERT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
    EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_DONE) << c.part << " " << job.GetErrorCode();
    // Both cases write the same destination, so the second run also replaces a finished file.
    EXPECT_EQ(testsupport::ReadFile(game_ / "a.bin"), "shared bytes");
    // The dots must arrive unresolved: the client sends the joined path and leaves the meaning to
    // the server.
    EXPECT_EQ(server_.Requests().back().target, c.target);
  }
}

// The file must come out as its record lists it: a size that differs is no success.
struct ListedSizeCase {
  const char* name;
  DWORD flags;
  // Is added to the true size: 1 lists 70001 bytes for a file of 70000, and -1 lists 69999.
  long long fileSizeChange;
  int code;
  int detail;
};

class DownloadJobListedSize : public DownloadJobTest, public ::testing::WithParamInterface<ListedSizeCase> {};

TEST_P(DownloadJobListedSize, ADifferentResultFailsWithoutTheMark) {
  const ListedSizeCase& c = GetParam();
  const std::string bytes = dltest::SampleBytes(70000, 6);
  // The part takes the form its flag promises, so the transfer and the decoding both succeed and
  // only the listed file size is wrong.
  server_.Put("p", c.flags == CHECKFILE_UNCOMPRESSED ? bytes : dltest::Container(bytes));
  auto record = Record("s.bin", c.flags, {"p"});
  // The sum is made with signed numbers so that -1 takes one byte off. The part's own download
  // size stays right, or the job would fail earlier with a read error.
  record->m_qwSize = static_cast<ULONGLONG>(static_cast<long long>(record->m_qwSize) + c.fileSizeChange);
  {
    CLCDownloadJob job;
    ASSERT_EQ(Run(job, *record, "s.bin"), CLCDownloadJob::STATE_FAILED);
    EXPECT_EQ(job.GetErrorCode(), c.code);
    EXPECT_EQ(job.GetErrorDetail(), c.detail);
  }
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_TRUE(GameEntries().empty());
}

// A file that ends too soon gives endOfFile and one that goes on too long gives genericException,
// so the detail tells which way the size was off.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadJobListedSize,
    ::testing::Values(
        ListedSizeCase{"RawFileListedLarger", CHECKFILE_UNCOMPRESSED, 1, DLNOTIFY_WRITE_FAILED, CFileException::endOfFile},
        ListedSizeCase{"DecodedFileListedLarger", 0, 1, DLNOTIFY_WRITE_FAILED, CFileException::endOfFile},
        // Decoded bytes beyond the listed size are never written: a stream cannot fill the disk.
        ListedSizeCase{"DecodedFileListedSmaller", 0, -1, DLNOTIFY_WRITE_FAILED, CFileException::genericException}),
    [](const ::testing::TestParamInfo<ListedSizeCase>& info) { return info.param.name; });

// A stream that inflates to more than one output block and then turns bad: flushed to a byte
// boundary, it goes on with a block of the reserved type.
std::string StreamThatTurnsBadAfter(size_t goodBytes) {
  const std::string data(goodBytes, 'a');
  z_stream stream{};
  deflateInit(&stream, 6);
  // deflateBound reckons with one finished stream. The 64 bytes more leave room for the marker the
  // flush adds.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // A full flush puts out all the input and ends on a whole byte, without a last block or a
  // checksum, so more bytes can follow as the next block.
  deflate(&stream, Z_FULL_FLUSH);
  out.resize(stream.total_out);
  // Frees the state of a stream that was never finished. The bytes already put out stay valid.
  deflateEnd(&stream);
  // The lowest three bits of FF are all set. They say last block, type 3, and deflate has no such
  // type, so inflate reports an error right here after giving out the good bytes.
  return out + "\xFF\xFF\xFF\xFF";
}

TEST_F(DownloadJobTest, TheFirstErrorStaysWhenTheDecoderComplainsAfterAFailedWrite) {
  // One chunk: the first output block's write fails (the file-size limit), then the decoder meets
  // the bad block and complains too.
  const xvdtest::Bytes stream = [] {
    const std::string bytes = StreamThatTurnsBadAfter(700000);
    return xvdtest::Bytes(bytes.begin(), bytes.end());
  }();
  // The header states the 700000 bytes the good part decodes to, so the listed size fits and the
  // failed write is the first error to arise.
  const xvdtest::Bytes container = xvdtest::Container(stream, 700000);
  server_.Put("bad", std::string(container.begin(), container.end()));
  auto record = Record("bad.bin", 0, {"bad"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("bad.bin").c_str(), "/"));
  // The decoded bytes pass 64 KiB long before the stream turns bad, so the write error has to come
  // first.
  ASSERT_TRUE(RunUnderFileSizeLimit(job, 64 * 1024));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  // If a later error replaced the first, this would be the decoder's code, and the real cause, the
  // lack of room, would be lost.
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_WRITE_FAILED);
  EXPECT_EQ(job.GetErrorDetail(), CFileException::diskFull);
}

TEST_F(DownloadJobTest, BytesCountAsTheyArriveWhileThePartIsStillComing) {
  server_.Put("held", dltest::SampleBytes(4000, 8));
  // The server keeps back the second half of the part until the test releases "go".
  auto record = Record("held.bin", CHECKFILE_UNCOMPRESSED, {"held?hold=go"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("held.bin").c_str(), "/"));
  job.Start();
  // The first half is in while the second waits for the release.
  DWORD seen = 0;
  // Each look takes what has arrived and adds it to seen, because taking empties the counter. The
  // sum must reach exactly 2000, half of the 4000 bytes, before the release.
  const bool counted = PartsServer::WaitUntil([&] { return (seen += job.TakeReceivedBytes()) == 2000; }, {},
                                              std::chrono::seconds(10));
  // The release comes before the result is checked, so the job can end even when the count was
  // wrong.
  server_.Release("go");
  EXPECT_TRUE(counted) << seen;
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_DONE);
  // The second half brings 2000 more, and nothing was lost or counted twice on the way.
  EXPECT_EQ(seen + job.TakeReceivedBytes(), 4000u);
}

// A stop is seen while the job waits for bytes, whether they trickle or do not come at all, and
// not only after a full buffer or the request's time-out.
struct StopCase {
  const char* name;
  // The query after the name decides how the server keeps the job waiting.
  const char* part;
};

class DownloadJobStopWhileWaiting : public DownloadJobTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DownloadJobStopWhileWaiting, EndsInStateFour) {
  server_.Put("slow", dltest::SampleBytes(300, 9));
  auto record = Record("slow.bin", CHECKFILE_UNCOMPRESSED, {GetParam().part});
  {
    CLCDownloadJob job;
    ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("slow.bin").c_str(), "/"));
    job.Start();
    ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
    // Gives the job time to settle into waiting for bytes, which is the moment the stop has to
    // reach.
    Sleep(200);
    // Only asks for the end and leaves the waiting to the lines below, so the test can measure how
    // soon the job reacts. Stop, further down, then finds a job that has ended.
    job.RequestStop();
    // A generous bound for the end; the trickle alone would take 30 s, the stall for ever.
    EXPECT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }, {},
                                       std::chrono::seconds(10)));
    job.Stop();
    EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_STOPPED);
  }
  EXPECT_EQ(record->m_dwFlags & CHECKFILE_WRITTEN, 0u);
  EXPECT_TRUE(GameEntries().empty());
}

// The three cases cover a wait between single bytes, a wait after some bytes, and a wait for an
// answer that never begins. The layer clock is not moved, so no time-out can end the job in place
// of the stop.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadJobStopWhileWaiting,
                         ::testing::Values(StopCase{"Trickle", "slow?trickle=1&gap=100"},
                                           StopCase{"Stall", "slow?stall=10"},
                                           StopCase{"NoAnswerYet", "slow?quiet"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

TEST_F(DownloadJobTest, APartThatKeepsTricklingFailsOnTheLowSpeedLimit) {
  // A byte every 100 ms never lets the 30 s idle time-out pass; 60 s of the layer clock with
  // fewer than 60 bytes end the part all the same.
  server_.Put("trickle", dltest::SampleBytes(1000, 10));
  auto record = Record("t.bin", CHECKFILE_UNCOMPRESSED, {"trickle?trickle=1&gap=100"});
  CLCDownloadJob job;
  ASSERT_TRUE(job.Open(connection_.get(), record.get(), Destination("t.bin").c_str(), "/"));
  job.Start();
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return !server_.Requests().empty(); }));
  // Each step is 10 seconds of the layer clock, well below the idle limit of 30, and eight steps
  // make 80 seconds and pass the 60. The loop ends early once the job has failed.
  for (int step = 0; step < 8 && job.GetState() == CLCDownloadJob::STATE_RUNNING; ++step) {
    // In 250 ms of real time two or three bytes arrive, so the idle time starts anew at each step,
    // while six steps bring only about 15 bytes, far fewer than 60.
    Sleep(250);
    plat::test::Advance(10000);
  }
  EXPECT_TRUE(PartsServer::WaitUntil([&] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }, {},
                                     std::chrono::seconds(5)));
  job.Stop();
  EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_FAILED);
  EXPECT_EQ(job.GetErrorCode(), DLNOTIFY_READ_FAILED);
  // The detail is the one a stalled part gets, so callers handle both kinds of slow part alike.
  EXPECT_EQ(job.GetErrorDetail(), 12002);
}

// Working files: a listed name that looks like another's working file, and names whose last
// component leaves no room for a suffix, install like any other.
TEST_F(DownloadJobTest, WorkingFilesNeverMeetListedFilesAndFitTheNameLimit) {
  // With 250 characters a suffix such as ".dlpart" would make 257, more than the 255 that common
  // file systems allow.
  const std::string longName(250, 'n');
  // This name fills the limit by itself. The last case shares its first 254 characters, so working
  // names made by cutting the end off would be the same for both.
  const std::string longest(255, 'm');
  struct Case {
    std::string name;
    std::string bytes;
  } cases[] = {{"big.bin", "the big file"}, {"big.bin.dlpart", "xyz"}, {longName, "long"},
               {longest, "longest"}, {longest.substr(0, 254) + "z", "another longest"}};
  // Records are declared before jobs, so the jobs, which were given plain pointers to them, are
  // destroyed first.
  std::vector<std::unique_ptr<CCheckFile>> records;
  std::vector<std::unique_ptr<CLCDownloadJob>> jobs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    server_.Put("w" + std::to_string(i), cases[i].bytes);
    // Each part is held back until "go", so no job can finish and remove its working file before
    // the others have theirs.
    records.push_back(Record(cases[i].name, CHECKFILE_UNCOMPRESSED, {"w" + std::to_string(i) + "?hold=go"}));
    jobs.push_back(std::make_unique<CLCDownloadJob>());
    // All jobs are opened before one is started, so a clash between working names would already
    // show here.
    ASSERT_TRUE(jobs.back()->Open(connection_.get(), records.back().get(), Destination(cases[i].name).c_str(), "/"))
        << cases[i].name.size();
  }
  // All working files exist at once, each apart from the others.
  for (auto& job : jobs) job->Start();
  // Five requests mean that all five jobs are in the middle of their transfer at the same time.
  ASSERT_TRUE(PartsServer::WaitUntil([&] { return server_.Requests().size() == std::size(cases); }));
  server_.Release("go");
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(PartsServer::WaitUntil([&] { return jobs[i]->GetState() >= CLCDownloadJob::STATE_DONE; }));
    EXPECT_EQ(jobs[i]->GetState(), CLCDownloadJob::STATE_DONE) << i << " " << jobs[i]->GetErrorCode();
    // The content is compared for each file, because two jobs that shared a working file could
    // both report success.
    EXPECT_EQ(testsupport::ReadFile(game_ / cases[i].name), cases[i].bytes) << i;
  }
  // Exactly the five listed files are left, with no working file beside them, although the jobs
  // still exist.
  EXPECT_EQ(GameEntries().size(), std::size(cases));
}

}  // namespace
