// CMxOnlineSocket against the framed peer on 127.0.0.1: the exchange's values as the fetch reads
// them between its polls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/process_globals.h"
#include "net/mx_online_socket.h"
#include "peers/login_reply.h"
#include "peers/peer_process.h"

namespace {

using testpeers::FramedHex;
using testpeers::LoginReply;
using testpeers::PeerProcess;

// Runs the socket against a scripted Python peer in a child process and checks the login globals
// it leaves behind. Each exchange moves only while a test pumps Poll, so waits on the globals or
// on the peer's report lines pump as they wait. ConnectAndRequest brings a test to the point where
// one file request is sent; the peer's arguments decide what comes back.
class OnlineSocketWire : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test, so a result or error left by the previous one would end the
    // next wait at once.
    g_loginState = LOGIN_STATE_CONNECTING;
    g_loginError = FALSE;
    g_loginResult = LOGIN_RESULT_WAITING;
    g_strFileInfoUrl.Empty();
    ASSERT_TRUE(socket_.Start());
  }
  void TearDown() override {
    socket_.Close();
    g_strFileInfoUrl.Empty();
  }

  std::function<void()> Pump() {
    return [this] {
      socket_.Poll(1);
      usleep(200);
    };
  }
  bool PumpUntil(const std::function<bool()>& done) {
    // The sleeps alone make a failed wait last at least 2 s (10000 x 200 us).
    for (int i = 0; i < 10000 && !done(); ++i) Pump()();
    return done();
  }
  void ConnectAndRequest(PeerProcess& peer) {
    ASSERT_EQ(socket_.Connect("127.0.0.1", peer.Port()), 0);
    ASSERT_TRUE(PumpUntil([] { return g_loginState != LOGIN_STATE_CONNECTING; }));
    ASSERT_EQ(g_loginState, LOGIN_STATE_CONNECTED);
    ASSERT_TRUE(socket_.RequestFile(2000203, 30001, 0));
  }

  CMxOnlineSocket socket_;
};

TEST_F(OnlineSocketWire, AReplyWithDifferingNumbersIsPassedOverForTheNextOne) {
  // The first reply's third and fourth numbers differ (1 and 2), the second's are both 0, so only
  // the second may set the result.
  PeerProcess peer("framed_peer.py", {"--once", "--reply-raw",
                                      FramedHex(LoginReply(-100, "", 1, 2)) +
                                          FramedHex(LoginReply(1, "2>http://127.0.0.1:1/list.bin"))});
  ConnectAndRequest(peer);
  // Tag byte 17, then 00000001, 001e854b (2000203) and 00007531 (30001), big-endian.
  EXPECT_EQ(peer.WaitFor("RECV ", Pump()), "17000000010" "01e854b00007531");
  ASSERT_TRUE(PumpUntil([] { return g_loginResult != LOGIN_RESULT_WAITING; }));
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_URL);
  EXPECT_STREQ(g_strFileInfoUrl, "http://127.0.0.1:1/list.bin");
  EXPECT_FALSE(g_loginError);

  // The close the program asks for sets no error.
  socket_.Disconnect();
  ASSERT_TRUE(PumpUntil([this] { return !socket_.IsConnectingOrConnected(); }));
  EXPECT_FALSE(g_loginError);
  // An empty rest means the EOF line came; a timeout gives nullopt, which differs from "".
  EXPECT_EQ(peer.WaitFor("EOF", Pump()), "");
}

TEST_F(OnlineSocketWire, TheServerClosingSetsTheError) {
  PeerProcess peer("framed_peer.py", {"--once", "--close-after-records", "1"});
  ConnectAndRequest(peer);
  ASSERT_TRUE(PumpUntil([] { return g_loginError != FALSE; }));
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_WAITING);
  EXPECT_FALSE(socket_.IsConnected());
}

TEST_F(OnlineSocketWire, AnotherRecordThanReply36IsAProtocolError) {
  // Tag 0x25 is 37, one above the expected 36 (0x24).
  PeerProcess peer("framed_peer.py", {"--once", "--reply-raw", FramedHex("\x25xyz")});
  ConnectAndRequest(peer);
  ASSERT_TRUE(PumpUntil([] { return g_loginError != FALSE; }));
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_WAITING);
}

TEST_F(OnlineSocketWire, WaitsTenMinutesForTrafficAndParsesTenRecordsPerPass) {
  EXPECT_EQ(socket_.GetTimeout(), 600);
  EXPECT_EQ(socket_.GetParseCount(), 10);
}

}  // namespace
