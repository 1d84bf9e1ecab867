// The demo login server answering the installer's own login client (CAllFilesCheckerSocket over
// the fen library): reply 36 with the URL and the numbers it was given, and the ways it can fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/all_files_checker_socket.h"
#include "tool_process.h"

namespace {

using tooltest::ToolProcess;

// Drives a login server process with the installer's client class and checks the events that come
// back. ClientSocket stores its callbacks in the events list, and PumpUntil polls the library
// until a condition on that list or on the connection holds. Tests therefore read the list by
// position: entry 0 is the finished connection, entry 1 the reply or the closing. The Request
// helper does the common opening steps, and the tests differ mainly in the options given to the
// server.
constexpr const char* kLoginServer = "demo-login-server/starter-login-server";
// Only compared as text; no test here opens it, so nothing has to listen on that port.
const std::string kUrl = "http://127.0.0.1:8765/filelist.bin";

class ClientSocket : public CAllFilesCheckerSocket {
 public:
  // The bytes, text and numbers are filled for a reply alone; other kinds leave them empty or
  // zero.
  struct Event {
    int kind = 0;
    int code = 0;
    std::string bytes;
    std::string text;
    DWORD numbers[4] = {};
  };

  void OnEvent(int kind, int messageId, int reserved, int code, void* data) override {
    Event event{kind, code, {}, {}, {}};
    // The data pointer is cast to a reply object only for this kind. Its contents are copied into
    // the event, because the tests look at them after the callback has returned.
    if (kind == eventReply) {
      EXPECT_EQ(messageId, 36);
      const auto* reply = static_cast<CVersionNotifyObj*>(data);
      event.bytes.assign(reinterpret_cast<const char*>(reply->GetBytes()), static_cast<size_t>(reply->GetBytesSize()));
      event.text = reply->m_strText.GetString();
      event.numbers[0] = reply->m_dwFirst;
      event.numbers[1] = reply->m_dwSecond;
      event.numbers[2] = reply->m_dwThird;
      event.numbers[3] = reply->m_dwFourth;
    }
    events.push_back(event);
  }

  std::vector<Event> events;
};

class LoginServerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the test framework skip the test body.
  void SetUp() override { ASSERT_TRUE(socket_.Start()); }
  // The server process is a local of the test body, so it is destroyed before the socket is closed
  // here.
  void TearDown() override { socket_.Close(); }

  // Polls the library (real time: the server is another process) until done or the limit.
  bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested before the first poll, so one that already holds returns at once.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      socket_.Poll(1);
      usleep(200);
    }
    // Asks again after the loop, so a condition met by the last poll counts even if the time ran
    // out meanwhile.
    return done();
  }

  // Starts the server, connects and sends the install flow's request 23.
  void Request(ToolProcess& server) {
    const uint16_t port = server.Port();
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on
    // with its next line.
    ASSERT_NE(port, 0) << server.Err();
    ASSERT_EQ(socket_.Connect("127.0.0.1", port), 0);
    // A return of 0 from Connect is not enough to send on; the connected event has to arrive
    // first.
    ASSERT_TRUE(PumpUntil([this] { return !socket_.events.empty(); }));
    ASSERT_EQ(socket_.events[0].kind, CAllFilesCheckerSocket::eventConnected);
    ASSERT_TRUE(socket_.RequestFile(2000203, 30001, 0));
  }

  ClientSocket socket_;
};

struct ReplyCase {
  const char* name;
  std::vector<std::string> args;
  // Compared with the event's code, and negative for the refusing replies.
  int result;
  std::string bytes;
  std::string text;
  DWORD numbers[4];
};

class LoginServerReply : public LoginServerTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(LoginServerReply, ArrivesAsReply36WithItsFields) {
  const ReplyCase& c = GetParam();
  ToolProcess server(kLoginServer, c.args);
  Request(server);
  // Waits for two events, since the connected event already fills entry 0.
  ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() >= 2; })) << server.Err();
  const ClientSocket::Event& reply = socket_.events[1];
  ASSERT_EQ(reply.kind, CAllFilesCheckerSocket::eventReply);
  EXPECT_EQ(reply.code, c.result);
  EXPECT_EQ(reply.bytes, c.bytes);
  EXPECT_EQ(reply.text, c.text);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reply.numbers[i], c.numbers[i]) << "number " << i + 1;
  EXPECT_TRUE(socket_.IsConnectedState()) << "the server leaves the closing to the client";
}

// 22 characters plus 300 make 322 bytes, more than the 255 that one byte can count.
const std::string kLongUrl = "http://127.0.0.1:8765/" + std::string(300, 'u');

// A reply with a negative result still carries the URL. The --numbers option fills entries 0 and
// 1, --third entry 2 and --fourth entry 3. The value 4000000000 is above the signed 32-bit maximum
// of 2147483647, so it shows that the numbers travel unsigned.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginServerReply,
    ::testing::Values(ReplyCase{"Success", {"--url", kUrl}, 1, kUrl, "", {0, 0, 0, 0}},
                      ReplyCase{"NumberBeforeTheUrl", {"--url", kUrl, "--prefix", "3"}, 1, "3>" + kUrl, "", {0, 0, 0, 0}},
                      ReplyCase{"UrlLongerThanAOneByteHeader", {"--url", kLongUrl}, 1, kLongUrl, "", {0, 0, 0, 0}},
                      ReplyCase{"Refused", {"--url", kUrl, "--result", "-3"}, -3, kUrl, "", {0, 0, 0, 0}},
                      ReplyCase{"Unknown", {"--url", kUrl, "--result", "-1"}, -1, kUrl, "", {0, 0, 0, 0}},
                      ReplyCase{"Busy", {"--url", kUrl, "--result", "-100", "--third", "7", "--fourth", "7"}, -100, kUrl,
                                "", {0, 0, 7, 7}},
                      ReplyCase{"MaintenanceNotYet", {"--url", kUrl, "--result", "-98", "--third", "1", "--fourth", "2"},
                                -98, kUrl, "", {0, 0, 1, 2}},
                      ReplyCase{"NumbersAndText",
                                {"--url", kUrl, "--numbers", "7", "4000000000", "--text", "hello"},
                                1, kUrl, "hello", {7, 4000000000u, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LoginServerTest, CloseOptionEndsTheConnectionWithoutAReply) {
  ToolProcess server(kLoginServer, {"--url", kUrl, "--close"});
  Request(server);
  ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() >= 2; }));
  // Entry 1 being the closing also shows that no reply came before it.
  EXPECT_EQ(socket_.events[1].kind, CAllFilesCheckerSocket::eventClosed);
  EXPECT_NE(socket_.events[1].code, 0);
}

TEST_F(LoginServerTest, SilentOptionKeepsTheConnectionAndNeverAnswers) {
  ToolProcess server(kLoginServer, {"--url", kUrl, "--silent"});
  Request(server);
  // The wait is expected to run out, so a passing run takes the full 500 ms. A longer limit would
  // only slow the test.
  EXPECT_FALSE(PumpUntil([this] { return socket_.events.size() >= 2; }, 500));
  EXPECT_TRUE(socket_.IsConnectedState());
}

TEST_F(LoginServerTest, RecordOtherThanARequestClosesTheConnection) {
  ToolProcess server(kLoginServer, {"--url", kUrl});
  const uint16_t port = server.Port();
  ASSERT_EQ(socket_.Connect("127.0.0.1", port), 0);
  ASSERT_TRUE(PumpUntil([this] { return !socket_.events.empty(); }));
  // Sent in place of RequestFile, which is why this test does the opening steps itself and does
  // not call Request.
  ASSERT_TRUE(socket_.SendPing());
  ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() >= 2; }));
  EXPECT_EQ(socket_.events[1].kind, CAllFilesCheckerSocket::eventClosed);
}

TEST_F(LoginServerTest, AnswersEachConnectionInTurn) {
  ToolProcess server(kLoginServer, {"--url", kUrl});
  const uint16_t port = server.Port();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Emptied so that entries 0 and 1 mean the connection and the reply in the second round as
    // well.
    socket_.events.clear();
    ASSERT_EQ(socket_.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(PumpUntil([this] { return !socket_.events.empty(); }));
    ASSERT_TRUE(socket_.RequestFile(2000203, 30001, 0));
    ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() >= 2; }));
    EXPECT_EQ(socket_.events[1].bytes, kUrl);
    socket_.Disconnect();
    // The same socket object connects again in the next round, so it must first have finished
    // disconnecting.
    ASSERT_TRUE(PumpUntil([this] { return !socket_.IsConnectingOrConnected(); }));
  }
}

}  // namespace
