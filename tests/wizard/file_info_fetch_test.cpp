// The file-information fetch end to end: request 23, reply 36, the HTTP download into the
// application's buffer and the disconnect, with the code each failure gives.
#include <string>
#include <vector>

#include "file_info_fetch_fixture.h"
#include "peers/http_parts_peer.h"
#include "platform/test/faults.h"

namespace {

using flowtest::FileInfoFetchTest;
using flowtest::kDoneLine;
using testpeers::LoginReply;

// Runs the fetch against a scripted login peer and the local HTTP server, and checks the returned
// code together with what is left behind: the application's buffer, the step line and the peer's
// view of the connection. The parameterized suites split the work in two, one for replies that end
// the fetch at the login stage and one for the size and outcome of the download. The patterned
// bytes built here let a buffer comparison notice lost or shifted data.
std::string Pattern(size_t size) {
  std::string out(size, '\0');
  // The values repeat every 251 bytes, starting 5, 18, 31. As 251 is odd, a block of a
  // power-of-two size that is lost or doubled does not line up with the pattern again.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 13 + 5) % 251);
  return out;
}

class FileInfoFetch : public FileInfoFetchTest {
 protected:
  void SetUp() override {
    FileInfoFetchTest::SetUp();
    // Without a game folder the fetch returns -180 before it contacts the login server, so every
    // test here needs one first.
    SetGameFolder();
    StartTicker();
  }
};

TEST_F(FileInfoFetch, DownloadsTheNamedFileIntoTheApplicationsBufferAndDisconnects) {
  const std::string info = Pattern(5000);
  http.Put("info/list.bin", info);
  auto peer = LoginPeer({UrlReply(InfoUrl("list.bin"))});
  EXPECT_EQ(Fetch(), 0);
  EXPECT_EQ(Buffer(), info);
  EXPECT_STREQ(g_strFileInfoUrl, InfoUrl("list.bin").c_str());
  EXPECT_EQ(StepLine(), kDoneLine);
  EXPECT_EQ(peer->WaitFor("RECV "), "1700000001001e854b00007531");
  EXPECT_EQ(peer->WaitFor("EOF"), "");
  // The library stays started until the page's window goes.
  EXPECT_TRUE(CFenSocket::IsLibraryStarted());
}

TEST_F(FileInfoFetch, AReplyWithDifferingNumbersKeepsTheWaitGoingUntilTheNextReply) {
  http.Put("info/list.bin", "abc");
  // The first reply carries -100, which ends the fetch with -191 when its two numbers agree, as in
  // the Maintenance row below. Here they are 1 and 2, so that result must be ignored and the
  // second reply used.
  auto peer = LoginPeer({LoginReply(-100, "", 1, 2), UrlReply(InfoUrl("list.bin"))});
  EXPECT_EQ(Fetch(), 0);
  EXPECT_EQ(Buffer(), "abc");
}

struct ReplyCase {
  const char* name;
  std::vector<std::string> replies;
  int code;
};

class FetchReply : public FileInfoFetch, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(FetchReply, GivesTheCodeOfTheLoginResult) {
  const ReplyCase& c = GetParam();
  // The buffer is filled beforehand, so the check below can tell an untouched buffer from one that
  // was emptied or replaced.
  GetVerovivApp()->AllocBuffer(3);
  GetVerovivApp()->AppendBuffer("old", 3);
  auto peer = LoginPeer(c.replies);
  EXPECT_EQ(Fetch(), c.code);
  // Nothing was downloaded, and the step line keeps its busy text.
  EXPECT_EQ(Buffer(), "old");
  EXPECT_NE(StepLine(), kDoneLine);
  EXPECT_EQ(StepLine().rfind("・ファイル情報を取得中 ", 0), 0u) << StepLine();
  EXPECT_EQ(peer->WaitFor("EOF"), "");
}

// A result of 1 alone is not enough to start a download: with "5>" before the address the code is
// -188, the same as for the unlisted result 7. The addresses in these rows are never expected to
// be fetched.
INSTANTIATE_TEST_SUITE_P(
    Results, FetchReply,
    ::testing::Values(ReplyCase{"FilesUpdated", {LoginReply(-3, "")}, -193},
                      ReplyCase{"NoService", {LoginReply(-1, "")}, -192},
                      ReplyCase{"Maintenance", {LoginReply(-100, "", 4, 4)}, -191},
                      ReplyCase{"Busy", {LoginReply(-98, "", 1, 1)}, -190},
                      ReplyCase{"NumberAboveFour", {LoginReply(1, "5>http://127.0.0.1:1/x")}, -188},
                      ReplyCase{"OtherResult", {LoginReply(7, "http://127.0.0.1:1/x")}, -188},
                      ReplyCase{"AnotherMessageEndsTheConnection", {std::string("\x25zz")}, -197}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST_F(FileInfoFetch, TheServerClosingBeforeItsReplyGives197) {
  // The peer takes one record, the request, and then closes without a reply, so the fetch is
  // already waiting for the answer when the connection ends.
  auto peer = LoginPeer({}, {"--close-after-records", "1"});
  EXPECT_EQ(Fetch(), -197);
}

struct SizeCase {
  const char* name;
  std::string path;  // below the file server's root, with its query
  long long bytes;   // the file's size; -1: no file
  int code;
};

class FetchDownload : public FileInfoFetch, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FetchDownload, AcceptsAtMostTenMebibytes) {
  const SizeCase& c = GetParam();
  const std::string info = c.bytes < 0 ? std::string() : Pattern(static_cast<size_t>(c.bytes));
  if (c.bytes >= 0) http.Put("info/f.bin", info);
  auto peer = LoginPeer({UrlReply("http://" + http.Host() + c.path)});
  EXPECT_EQ(Fetch(), c.code);
  // A failed download must leave the buffer empty, even when the body was one byte too long and
  // most of it could have arrived.
  EXPECT_EQ(Buffer(), c.code == 0 ? info : std::string());
}

// The limit is 10 * 1024 * 1024 = 10485760 bytes, inclusive. The "?close" row repeats the
// oversized case without an announced length, so the limit must also hold for bytes counted as
// they arrive. An empty body counts as success.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FetchDownload,
    ::testing::Values(SizeCase{"Exactly10485760Bytes", "/info/f.bin", 10485760, 0},
                      SizeCase{"OneByteMore", "/info/f.bin", 10485761, -187},
                      SizeCase{"OneByteMoreWithoutLength", "/info/f.bin?close", 10485761, -187},
                      SizeCase{"EmptyBody", "/info/f.bin", 0, 0},
                      SizeCase{"NotFound", "/info/missing.bin", -1, -187}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST_F(FileInfoFetch, AnEmptyUrlFailsInTheDownload) {
  // The result 1 passes the login stage although no address follows it, so the code is the
  // download's -187 and not a login code.
  auto peer = LoginPeer({LoginReply(1, "")});
  EXPECT_EQ(Fetch(), -187);
  EXPECT_EQ(peer->WaitFor("EOF"), "");
}

TEST_F(FileInfoFetch, TheOwnProxyCarriesTheDownload) {
  testsupport::TempDir proxyDir("proxy");
  testpeers::ProxyPeer proxy(proxyDir.path(), "");
  // The address has the form host:port, and the text after its first colon is the port.
  SetOwnProxy("127.0.0.1", std::stoi(proxy.Address().substr(proxy.Address().find(':') + 1)));
  http.Put("info/list.bin", "via proxy");
  auto peer = LoginPeer({UrlReply(InfoUrl("list.bin"))});
  EXPECT_EQ(Fetch(), 0);
  EXPECT_EQ(Buffer(), "via proxy");
  const std::vector<std::string> heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 1u);
  // A request to a proxy names the full URL in its first line, where a direct one would carry only
  // the path. This shows that the download really took the proxy.
  EXPECT_EQ(heads[0].rfind("GET " + InfoUrl("list.bin") + " HTTP/1.1\r\n", 0), 0u) << heads[0];
}

TEST_F(FileInfoFetch, WithoutAGameFolderTheServerIsNotContacted) {
  RegDeleteKeyA(HKEY_CURRENT_USER, appnames::kGameFolderKey);
  auto peer = LoginPeer({UrlReply(InfoUrl("list.bin"))});
  EXPECT_EQ(Fetch(), -180);
  // The peer must stay silent for the whole short wait; a connection or request would have
  // produced a line.
  EXPECT_EQ(peer->ReadLine({}, 300), std::nullopt);
}

TEST_F(FileInfoFetch, ALibraryThatCannotBeSetUpGives200AndStopsTheDots) {
  auto peer = LoginPeer({UrlReply(InfoUrl("list.bin"))});
  // Set after the peer is built, so that the failure falls into the fetch and not into the test's
  // own setup.
  plat::test::Fail("new");
  EXPECT_EQ(Fetch(), -200);
  // The dots stopped.
  const std::string line = StepLine();
  // If the timer behind the dots were still alive, moving the clock on would change the line.
  plat::test::Advance(1000);
  EXPECT_EQ(StepLine(), line);
  EXPECT_EQ(peer->ReadLine({}, 300), std::nullopt);
}

// Ends the running wait's pass with the quit message after a moment.
void CALLBACK QuitSoon(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(hwnd, id);
  ::PostQuitMessage(0);
}

TEST_F(FileInfoFetch, TheQuitMessageDuringAWaitGives194AndIsLeftForTheOuterLoop) {
  auto peer = LoginPeer({});
  ::SetTimer(frame->GetSafeHwnd(), 0x7E58, 300, QuitSoon);
  EXPECT_EQ(Fetch(), -194);
  // PeekMessage hands out WM_QUIT like any other message, so the loop drains the queue and the
  // flag keeps whether it was among them.
  bool quitWaits = false;
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quitWaits = quitWaits || msg.message == WM_QUIT;
  EXPECT_TRUE(quitWaits);
}

}  // namespace
