// A release on its way through the installer's own clients: the login server names the file
// information, the HTTP memory session fetches it from the file server, the worker's reader parses
// it, and download jobs fetch, decode and write every file with its times into a game folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "install/download_job.h"
#include "net/all_files_checker_socket.h"
#include "net/http_memory_session.h"
#include "platform/framework.h"
#include "platform/http/http.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "release_fixture.h"
#include "support/temp_home.h"
#include "tool_process.h"

namespace {

using namespace tooltest;
using Clock = std::chrono::steady_clock;

// Ends in 89 ns, so the loss of everything below a FILETIME tick shows. Each file adds another
// second and nanosecond, which gives every file a time of its own.
constexpr int64_t kTime = 1620284889123456789;
// 10 MiB, used both as the size of the buffer and as the limit told to the download.
constexpr DWORD kFileInfoLimit = 10485760;

// Turns the socket's events into fields that the test can wait on. The result is optional so that
// "no reply yet" differs from a reply whose code is 0.
class UrlClient : public CAllFilesCheckerSocket {
 public:
  void OnEvent(int kind, int, int, int code, void* data) override {
    if (kind == eventConnected) connected = true;
    if (kind == eventReply) {
      // The data pointer is read as a reply object for this event kind only, and its bytes are
      // copied so that the test needs nothing of the object later.
      const auto* reply = static_cast<CVersionNotifyObj*>(data);
      result = code;
      bytes.assign(reinterpret_cast<const char*>(reply->GetBytes()), static_cast<size_t>(reply->GetBytesSize()));
    }
  }
  bool connected = false;
  std::optional<int> result;
  std::string bytes;
};

// Polls the condition every millisecond for at most 30 seconds, calling pump between the checks
// when one is given. The closing done() counts a condition that came true during the last round.
bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump = {}) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!done() && Clock::now() < deadline) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class ReleaseRoundTrip : public ::testing::Test {
 protected:
  // The download manager and its jobs let real time flow.
  void SetUp() override { plat::test::UseClock(plat::ClockMode::Virtual); }
  void TearDown() override { plat::test::Reset(); }

  testsupport::TempDir dir_{"trip"};
};

// The five files cover compressible and incompressible data larger than the part size, a name
// outside ASCII, folders and an empty file. The steps depend on each other, so most of them use
// ASSERT to stop at the first failure.
TEST_F(ReleaseRoundTrip, InstallersClientsFetchTheReleaseAndWriteTheGameFiles) {
  const std::vector<GameFile> files = {
      {"kardoHD.exe", CompressibleBytes(200000, 1), kTime},
      {"data/map.bin", CompressibleBytes(300000, 2), kTime + 1000000001},
      {"sound/noise.ogg", NoiseBytes(150000, 3), kTime + 2000000002},
      {"データ/説明書.txt", "カルデナ\r\n", kTime + 3000000003},
      {"empty.cfg", "", kTime + 4000000004},
  };
  WriteGameFiles(dir_ / "source", files);
  fs::create_directories(dir_ / "release");

  // Started before the release is built, while its folder is still empty, because the builder
  // needs the base URL and the port is known only now.
  ToolProcess fileServer("demo-file-server/starter-file-server", {(dir_ / "release").string()});
  const uint16_t filePort = fileServer.Port();
  ASSERT_NE(filePort, 0) << fileServer.Err();
  const std::string base = "http://127.0.0.1:" + std::to_string(filePort) + "/";
  const ToolResult built = RunTool("release-builder/starter-release",
                                   {(dir_ / "source").string(), (dir_ / "release").string(), "--base-url", base,
                                    "--part-size", "65536", "--packed-info"});
  ASSERT_EQ(built.status, 0) << built.err;

  // The login server names the file information.
  ToolProcess loginServer("demo-login-server/starter-login-server", {"--url", base + "filelist.bin", "--prefix", "2"});
  const uint16_t loginPort = loginServer.Port();
  ASSERT_NE(loginPort, 0) << loginServer.Err();
  UrlClient client;
  ASSERT_TRUE(client.Start());
  ASSERT_EQ(client.Connect("127.0.0.1", loginPort), 0);
  // Passed to the waits as their pump, so that the client handles its socket while the test thread
  // waits.
  const auto poll = [&client] { client.Poll(1); };
  ASSERT_TRUE(WaitFor([&] { return client.connected; }, poll));
  ASSERT_TRUE(client.RequestFile(2000203, 30001, 0));
  ASSERT_TRUE(WaitFor([&] { return client.result.has_value(); }, poll));
  client.Close();
  EXPECT_EQ(client.result, 1);
  ASSERT_EQ(client.bytes.substr(0, 2), "2>");
  const std::string infoUrl = client.bytes.substr(2);

  // The file information as the install page fetches it.
  std::vector<BYTE> buffer(kFileInfoLimit);
  // Goes in as the room in the buffer and comes back as the number of bytes fetched.
  DWORD size = kFileInfoLimit;
  CHTTPMemorySession memory;
  ASSERT_EQ(memory.Download(infoUrl.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, nullptr, buffer.data(), &size),
            0u);
  const std::string info(reinterpret_cast<const char*>(buffer.data()), size);
  // Compared with the file on disk first, so that a later parse failure cannot be the transfer's
  // doing.
  EXPECT_EQ(info, ReadBytes(dir_ / "release" / "filelist.bin"));
  ReadRelease read(info, TRUE);
  // The release was built with --packed-info, so the data must be a container (0) and not plain
  // (3).
  ASSERT_EQ(read.unpackResult, 0);
  ASSERT_EQ(read.parseResult, 0);
  ASSERT_EQ(read.Files().size(), files.size());

  // The parts as the download engine fetches them: the URL made from the URL path, one job per file.
  const std::string partsUrl = "http:/" + Text(read.Worker().GetUrlPath());
  DWORD service = 0;
  CString server, object;
  INTERNET_PORT port = 0;
  ASSERT_TRUE(AfxParseURL(partsUrl.c_str(), service, server, object, port)) << partsUrl;
  EXPECT_EQ(service, DWORD(AFX_INET_SERVICE_HTTP));
  CInternetSession session(nullptr, 1, INTERNET_OPEN_TYPE_DIRECT);
  // Declared after the session, so the connection is deleted before the session it came from.
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(server, port));
  // The target is joined with a backslash, as a Windows caller would do it. The checks further
  // down look for the same files below the native folder.
  const std::string game = (dir_ / "game").string() + "\\";
  for (CCheckFile* record : read.Files()) {
    SCOPED_TRACE(Text(record->m_strName));
    CLCDownloadJob job;
    ASSERT_TRUE(job.Open(connection.get(), record, (game + Text(record->m_strName)).c_str(), object));
    job.Start();
    // A job that fails also ends in a state at or above STATE_DONE, so the wait does not run to
    // its limit. The next check tells success from failure and prints the error.
    ASSERT_TRUE(WaitFor([&job] { return job.GetState() >= CLCDownloadJob::STATE_DONE; }));
    EXPECT_EQ(job.GetState(), CLCDownloadJob::STATE_DONE) << job.GetErrorCode() << ":" << job.GetErrorDetail();
    EXPECT_TRUE(record->IsWritten());
  }

  for (const GameFile& file : files) {
    SCOPED_TRACE(file.name);
    const fs::path written = dir_ / "game" / file.name;
    ASSERT_TRUE(fs::is_regular_file(written));
    EXPECT_EQ(ReadBytes(written), file.bytes);
    struct stat status {};
    ASSERT_EQ(stat(written.c_str(), &status), 0);
    const int64_t ns = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // Integer division rounds down to the tick: a time ending in 123456789 ns comes back ending in
    // 123456700.
    EXPECT_EQ(ns, file.mtimeNs / 100 * 100) << "the listed time, to its 100 ns";
  }
}

}  // namespace
