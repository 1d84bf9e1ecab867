// Time-outs are idle times per operation on the layer clock, never a limit on a whole transfer;
// beside them the low-speed limit ends a trickle, and a request's stop flag ends its waits.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "http_peers.h"
#include "platform/http/detail/low_speed.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"

namespace {

using httptest::Fetch;
using httptest::Origin;
using httptest::Outcome;
using namespace std::chrono_literals;


// Runs real requests against a local origin and checks which limit or signal ends each wait, and
// with which error. Tests that need to control time start the fetch on a second thread, wait until
// the origin has seen the request, and then move the layer clock or set the stop flag from the
// test thread. The layer is reset after each test because several of them switch its clock. The
// low-speed rule is also checked alone, with no socket.
class HttpTimeouts : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }

  // Declared before origin_, so the guard is in place before the origin starts and is undone only
  // after the origin is gone.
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
  // The request is already open here, so it must still report 30000: it took its copy from the
  // session at OpenRequest. The 200 set on the file below then replaces that copy.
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
  // Declared before the future on purpose. A future from std::async waits for its task when
  // destroyed, so if an ASSERT leaves early, the flag, connection and session still outlive the
  // fetch that uses them.
  std::atomic<bool> finished{false};
  auto outcome = std::async(std::launch::async, [&] {
    Outcome result = Fetch(*connection, "/idle");
    finished = true;
    return result;
  });
  // Advancing before the request is on the wire could spend the 55000 ms before the receive wait
  // begins.
  ASSERT_TRUE(origin_.WaitFor("request", 1));
  plat::test::Advance(55000);
  // Real time, so that the fetch thread can wake and wrongly give up if it is going to; 55000 is
  // still short of 60000.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(finished) << "gave up before the receive time-out of 60000 ms";
  // 55000 + 5000 reaches the default of 60000 exactly, which must be enough to end the wait.
  plat::test::Advance(5000);
  ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
  Outcome result = outcome.get();
  EXPECT_EQ(result.error, ERROR_INTERNET_TIMEOUT);
  // No head ever arrives for this object, so the time-out shows up while sending and not while
  // reading a body.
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
  // The address was bound with port 0, so the kernel chose the port; this reads it back for the
  // fillers and the session below.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  std::vector<int> fillers;
  // Linux still queues one connection with a backlog of 0, so the second filler makes sure that
  // the queue is full.
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, or connecting the filler that gets no answer would hang the test itself. The
    // result of connect is not checked because a pending connection is expected.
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

// Time is an argument here: the watch only adds up what it is told.
TEST(LowSpeedWatch, JudgesEachWindowOfSixtySecondsByItsOwnBytes) {
  // In the first case 30 + 29 = 59 bytes have come when 30000 + 30000 ms fill the window, so step
  // 1 is slow; 60 bytes are just enough. 59999 + 1 shows that a window is judged once it reaches
  // 60000 ms, and 100000 bytes in one window do not help an empty one after it.
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, plat::clock::Millis>> steps;  // bytes, then ms waited
    int slowAtStep;                                            // -1: never
  } cases[] = {
      {"FiftyNineBytesInAWindow", {{30, 30000}, {29, 30000}}, 1},
      {"SixtyBytesInAWindow", {{30, 30000}, {30, 30000}}, -1},
      {"NothingAtAll", {{0, 59999}, {0, 1}}, 1},
      {"UnderAWindowIsNeverJudged", {{0, 59999}}, -1},
      {"AFastWindowGivesNoCreditToTheNext", {{100000, 60000}, {0, 60000}}, 1},
      {"SteadyBytes", {{60, 60000}, {60, 60000}, {60, 60000}}, -1},
  };
  for (const Case& c : cases) {
    plat::http::LowSpeedWatch watch;
    int slowAt = -1;
    // Stops at the first slow verdict, so slowAt is the index of the step that completed the slow
    // window.
    for (std::size_t i = 0; i < c.steps.size() && slowAt < 0; ++i) {
      // Bytes go in before the wait, so they count in the window which that wait may complete.
      watch.Arrived(c.steps[i].first);
      if (watch.Waited(c.steps[i].second)) slowAt = static_cast<int>(i);
    }
    EXPECT_EQ(slowAt, c.slowAtStep) << c.name;
  }
}

TEST_F(HttpTimeouts, ATrickleBelowOneBytePerSecondIsAReceiveTimeout) {
  plat::test::UseClock(plat::ClockMode::Virtual);
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  // No idle time-out at all: only the low-speed limit can end this.
  session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 0);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  std::atomic<bool> finished{false};
  auto outcome = std::async(std::launch::async, [&] {
    Outcome result = Fetch(*connection, "/bytes/400?writes=400&gap=100");
    finished = true;
    return result;
  });
  ASSERT_TRUE(origin_.WaitFor("request", 1));
  // A byte every 100 ms of real time, 10 s of the layer clock every 250 ms: about one byte a second.
  for (int step = 0; step < 8 && !finished; ++step) {
    // Each turn lets two or three bytes arrive while the layer clock moves 10 s, so a window of 60
    // s gathers about 15 bytes, well under 60. Eight turns make 80 s, enough to complete a window,
    // yet take only 2 s of the 40 s that the whole body needs.
    std::this_thread::sleep_for(250ms);
    plat::test::Advance(10000);
  }
  ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
  Outcome result = outcome.get();
  EXPECT_EQ(result.error, ERROR_INTERNET_TIMEOUT);
  // The head had arrived before the trickle began, so the error belongs to reading the body.
  EXPECT_FALSE(result.failedAtSend);
  EXPECT_LT(result.body.size(), 400u);
}

// The flag is set from another thread while the request waits; the clock is frozen, so no
// time-out can be what ends the wait.
struct StopCase {
  const char* name;
  const char* object;
  // True when the error must surface while sending, before a head has come; false when it must
  // surface while reading the body.
  bool atSend;
};

// Takes WithParamInterface and not TestWithParam, since HttpTimeouts already brings in
// ::testing::Test and a second copy of that base would be ambiguous.
class HttpStopFlag : public HttpTimeouts, public ::testing::WithParamInterface<StopCase> {};

TEST_P(HttpStopFlag, EndsTheWaitWithOperationCancelled) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  // The request is given the flag's address, so the flag is declared before the future and
  // outlives the task.
  std::atomic<BOOL> stop{FALSE};
  auto outcome = std::async(std::launch::async, [&] {
    return Fetch(*connection, GetParam().object, 102400, [&](CHttpFile& file) { file.SetStopFlag(&stop); });
  });
  ASSERT_TRUE(origin_.WaitFor("request", 1));
  // Gives the request time to settle into its wait, so that the flag has to interrupt it and is
  // not simply seen beforehand.
  std::this_thread::sleep_for(200ms);
  stop = TRUE;
  ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
  Outcome result = outcome.get();
  EXPECT_EQ(result.error, ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_EQ(result.failedAtSend, GetParam().atSend);
}

// The trickle would need 5000 × 50 ms = 250 s to finish, far beyond the 10 s the test allows, so
// the body cannot complete by itself first.
INSTANTIATE_TEST_SUITE_P(Table, HttpStopFlag,
                         ::testing::Values(StopCase{"WaitingForTheHead", "/idle", true},
                                           StopCase{"WaitingForTheBody", "/bytes/5000?stall=10", false},
                                           StopCase{"WhileTheBodyTrickles", "/bytes/5000?writes=5000&gap=50", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
