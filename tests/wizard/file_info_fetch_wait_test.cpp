// The fetch's waits on virtual time: question 10304 after each minute without an answer, Yes to go
// on waiting, No to give up; and a connection that fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_info_fetch_fixture.h"
#include "support/loopback_listener.h"

namespace {

using flowtest::FileInfoFetchTest;
using flowtest::Lines;
using nlohmann::ordered_json;

class FileInfoFetchWait : public FileInfoFetchTest {
 protected:
  void SetUp() override {
    FileInfoFetchTest::SetUp();
    SetGameFolder();
  }
  static std::vector<uint64_t> QuestionTimes() {
    std::vector<uint64_t> times;
    for (const ordered_json& box : Lines("msgbox", {{"id", 10304}})) times.push_back(box["t"].get<uint64_t>());
    return times;
  }
  static uint64_t AnswerTime(int nth) { return Lines("close", {{"w", "msgbox"}}).at(nth)["t"].get<uint64_t>(); }
};

const std::vector<std::string> kYesThenNo = {
    R"({"do":"wait","ms":70000})", R"({"do":"until","match":{"ev":"msgbox","id":10304}})",
    R"({"do":"answer","button":"yes"})", R"({"do":"wait","ms":70000})",
    R"({"do":"until","match":{"ev":"msgbox","id":10304}})", R"({"do":"answer","button":"no"})"};

TEST_F(FileInfoFetchWait, TheReplyWaitAsksAfterAMinuteAndYesStartsTheMinuteAgain) {
  auto peer = LoginPeer({});
  plat::test::Script(kYesThenNo);
  const uint64_t start = plat::clock::Now();
  EXPECT_EQ(Fetch(), -195);
  const std::vector<uint64_t> asked = QuestionTimes();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_GE(asked[0] - start, 61000u);
  EXPECT_LT(asked[0] - start, 62000u);
  // Counted again from the Yes; the stopwatch ran on while the box was open.
  EXPECT_GE(asked[1] - AnswerTime(0), 61000u);
  EXPECT_LT(asked[1] - AnswerTime(0), 62000u);
  auto box = Lines("msgbox", {{"id", 10304}})[0];
  EXPECT_EQ(box["type"], "0x34");
  EXPECT_EQ(peer->WaitFor("EOF"), "");
}

// A listener whose accept queue is full, so that a further connect stays in progress.
class FullListener {
 public:
  FullListener() {
    listener_ = testsupport::ListenOnLoopback(0, &port_);
    const sockaddr_in address = testsupport::LoopbackAddress(port_);
    for (int i = 0; i < 4; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      fillers_.push_back(filler);
    }
    usleep(100000);
  }
  ~FullListener() {
    for (int filler : fillers_) close(filler);
    close(listener_);
  }
  uint16_t Port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(FileInfoFetchWait, NoToTheConnectWaitsQuestionGives198) {
  FullListener listener;
  SetLoginServer("127.0.0.1:" + std::to_string(listener.Port()));
  plat::test::Script({R"({"do":"wait","ms":70000})", R"({"do":"until","match":{"ev":"msgbox","id":10304}})",
                      R"({"do":"answer","button":"no"})"});
  EXPECT_EQ(Fetch(), -198);
  EXPECT_EQ(QuestionTimes().size(), 1u);
}

uint16_t ClosedPort() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size);
  close(sock);
  return ntohs(address.sin_port);
}

// Loopback refuses a closed port only after the connect call, in the connect wait.
TEST_F(FileInfoFetchWait, ARefusedConnectionGives198) {
  SetLoginServer("127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_EQ(Fetch(), -198);
  EXPECT_TRUE(QuestionTimes().empty());
}

TEST_F(FileInfoFetchWait, PortZeroFromTheProfileIsRefused) {
  SetLoginServer("127.0.0.1:abc");
  EXPECT_EQ(Fetch(), -198);
}

// A label longer than 63 bytes fails in the resolver itself, before any query leaves the machine.
TEST_F(FileInfoFetchWait, AHostThatCannotBeResolvedFailsTheConnectCallWith199) {
  SetLoginServer(std::string(64, 'a') + ".invalid:9070");
  const uint64_t start = plat::clock::Now();
  EXPECT_EQ(Fetch(), -199);
  // Only the disconnect wait's one pass ran.
  EXPECT_LE(plat::clock::Now() - start, 600u);
}

}  // namespace
