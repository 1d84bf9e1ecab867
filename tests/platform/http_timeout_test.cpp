// Time-outs are idle times per operation on the layer clock, never a limit on a whole transfer.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "http_peers.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"

namespace {

using httptest::Fetch;
using httptest::Origin;
using httptest::Outcome;
using namespace std::chrono_literals;

class HttpTimeouts : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }

  httptest::EnvGuard env_;
  Origin origin_;
};

TEST_F(HttpTimeouts, DefaultToSixtySecondsEachAndAreCopiedIntoRequests) {
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT}) {
    DWORD value = 0;
    ASSERT_TRUE(session.QueryOption(option, value));
    EXPECT_EQ(value, 60000u);
  }
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 30000));
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/tag/x"));
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 1000));
  DWORD value = 0;
  ASSERT_TRUE(file->QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, value));
  EXPECT_EQ(value, 30000u);
  ASSERT_TRUE(file->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 200));
  ASSERT_TRUE(file->QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, value));
  EXPECT_EQ(value, 200u);
}

TEST_F(HttpTimeouts, ReceiveTimeoutCountsIdleTimeNotTheWholeTransfer) {
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 600);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  // Five writes 250 ms apart: 1250 ms in all, never 600 ms without a byte.
  Outcome outcome = Fetch(*connection, "/bytes/6000?writes=5&gap=250");
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.body.size(), 6000u);
}

TEST_F(HttpTimeouts, RunOnTheLayerClock) {
  plat::test::UseClock(plat::ClockMode::Virtual);
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  std::atomic<bool> finished{false};
  auto outcome = std::async(std::launch::async, [&] {
    Outcome result = Fetch(*connection, "/idle");
    finished = true;
    return result;
  });
  ASSERT_TRUE(origin_.WaitFor("request", 1));
  plat::test::Advance(55000);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(finished) << "gave up before the receive time-out of 60000 ms";
  plat::test::Advance(5000);
  ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
  Outcome result = outcome.get();
  EXPECT_EQ(result.error, ERROR_INTERNET_TIMEOUT);
  EXPECT_TRUE(result.failedAtSend);
}

TEST_F(HttpTimeouts, ConnectTimeoutCoversAConnectionThatIsNeverAccepted) {
  // A listener with a full backlog lets SYNs go unanswered, so the connect stays pending.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&address), size);
    fillers.push_back(filler);
  }

  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 300);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", ntohs(address.sin_port)));
  Outcome outcome = Fetch(*connection, "/x");
  EXPECT_EQ(outcome.error, ERROR_INTERNET_TIMEOUT);
  for (int filler : fillers) close(filler);
  close(listener);
}

}  // namespace
