// Whole installs through the page's own fetch: from the login server's reply to the finish page,
// and a login server that cannot be reached at all.
#include <string>

#include "download_runs_fixture.h"
#include "peers/login_reply.h"
#include "peers/peer_process.h"

namespace {

using flowtest::kAnswerOk;
using flowtest::kUntilBox;
using flowtest::Lines;
using testpeers::LoginReply;

// Runs whole installs that begin with the page's own fetch instead of a file list handed to the
// page. The login peer's reply names a list on the local HTTP server, the list names one part, and
// the test follows that chain to the final page template and the file on disk. The second test
// breaks the chain at its first link, so nothing may reach the HTTP server.
class FetchedInstall : public flowtest::DownloadRunsTest {
 protected:
  std::unique_ptr<testpeers::PeerProcess> LoginPeer(const std::string& reply) {
    auto peer = std::make_unique<testpeers::PeerProcess>(
        "framed_peer.py", std::vector<std::string>{"--once", "--reply-raw", testpeers::FramedHex(reply)});
    // The port is known only once the peer runs, so the profile entry is written after the peer is
    // built.
    SetLoginServer("127.0.0.1:" + std::to_string(peer->Port()));
    return peer;
  }
};

TEST_F(FetchedInstall, RunsFromTheLoginServersReplyToThePortalPage) {
  const std::string data(40000, 'k');
  PutPart("kardo.bin", data);
  http.Put("info/list.bin", ListOf({PlainFile("kardo.bin", data)}).Build());
  auto peer = LoginPeer(LoginReply(1, "3>http://" + http.Host() + "/info/list.bin"));
  ASSERT_TRUE(RunInstall());
  EXPECT_EQ(CurrentTemplate(), 143u);
  EXPECT_EQ(Result().kind, 0);
  EXPECT_EQ(GameFile("kardo.bin"), data);
  EXPECT_EQ(peer->WaitFor("RECV "), "1700000001001e854b00007531");
  EXPECT_EQ(peer->WaitFor("EOF"), "");
  EXPECT_EQ(LastOf(kPage, 1019)["text"], "・ファイル情報の取得 : Done");
  EXPECT_EQ(LastOf(kPage, 1019)["bold"], true);
  EXPECT_EQ(LastOf(kPage, 1020)["text"], "・インストール済みのファイルチェック : Done");
  EXPECT_EQ(LastOf(kPage, 1021)["text"], "・インストール : Done");
  EXPECT_TRUE(Lines("msgbox").empty());
}

TEST_F(FetchedInstall, ALoginServerThatCannotBeReachedEndsAsAFailedConnection) {
  // A DNS label holds at most 63 bytes, so this 64-letter one cannot resolve on any network.
  SetLoginServer(std::string(64, 'a') + ".invalid");
  // Queued before the install starts, because the message box opens inside RunInstall and needs
  // its answer there.
  plat::test::Script({kUntilBox, kAnswerOk});
  ASSERT_TRUE(RunInstall());
  EXPECT_EQ(CurrentTemplate(), 135u);
  const auto result = Result();
  EXPECT_EQ(result.kind, 2);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(Lines("msgbox").at(0)["text"],
            "サーバとの接続に失敗しました(0)。しばらくしてからもう一度やり直してみてください");
  EXPECT_TRUE(http.Requests().empty());
}

}  // namespace
