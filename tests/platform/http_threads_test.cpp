// Five threads on one connection, as the download jobs use it: each gets its own body, and
// connections the server keeps open are shared out without two requests on one at once.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <thread>

#include "http_peers.h"

namespace {

struct ThreadsCase {
  const char* name;
  bool kept;  // the server keeps its connections open
};

void PrintTo(const ThreadsCase& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : "(null)"); }

class HttpThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(HttpThreads, FiveThreadsOnOneConnectionEachGetTheirOwnBody) {
  const ThreadsCase& c = GetParam();
  httptest::EnvGuard env;
  httptest::Origin origin;
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 30000);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin.port()));

  constexpr int kThreads = 5;
  constexpr int kRounds = 8;
  std::vector<std::vector<std::string>> mistakes(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        std::string tag = "job" + std::to_string(t) + "-part" + std::to_string(round);
        // Every other part is slow enough that the threads overlap on the wire.
        std::string object = round % 2 == 0 ? (c.kept ? "/keep/" : "/tag/") + tag
                                            : "/bytes/" + std::to_string(20000 + t) + "?writes=4&gap=10" +
                                                  (c.kept ? "&keep" : "");
        httptest::Outcome outcome = httptest::Fetch(*connection, object, 102400, [](CHttpFile& file) {
          file.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 30000);
          file.SetOption(INTERNET_OPTION_SEND_TIMEOUT, 30000);
        });
        std::string expected = round % 2 == 0 ? tag : httptest::Pattern(20000u + t);
        if (outcome.error != 0 || outcome.status != 200 || outcome.body != expected) {
          mistakes[t].push_back(object + " gave " + std::to_string(outcome.error) + "/" +
                                std::to_string(outcome.body.size()));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(mistakes[t].empty()) << mistakes[t].front();
  EXPECT_EQ(origin.Requests().size(), std::size_t{kThreads * kRounds});
  if (c.kept) {
    // A request takes an idle connection when there is one; only requests at the same time need more.
    EXPECT_GE(origin.Connections(), 1);
    EXPECT_LE(origin.Connections(), kThreads);
  } else {
    EXPECT_EQ(origin.Connections(), kThreads * kRounds);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HttpThreads,
                         ::testing::Values(ThreadsCase{"EveryAnswerClosesItsConnection", false},
                                           ThreadsCase{"ConnectionsKeptOpen", true}),
                         [](const ::testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
