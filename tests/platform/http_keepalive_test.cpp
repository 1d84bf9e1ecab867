// Connections kept alive between the requests of one connection handle: reused one after another
// (from five threads: http_threads_test.cpp), a dead one replaced only while nothing of the
// request went out, and nothing of one request (credentials, proxy route, time-outs) carried over
// to the next.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "http_peers.h"

namespace {

using httptest::Fetch;
using httptest::Origin;
using httptest::Outcome;
using httptest::Pattern;
using httptest::PeerEvent;

// The path of every request a peer logged, with the connection it came on.
struct Arrival {
  std::string path;
  int conn = 0;
  std::string head;
};

std::vector<Arrival> Arrivals(const httptest::Peer& peer) {
  std::vector<Arrival> out;
  for (const PeerEvent& event : peer.Events()) {
    if (event.event != "request") continue;
    std::size_t start = event.head.find(' ') + 1;
    out.push_back({event.head.substr(start, event.head.find(' ', start) - start), event.conn, event.head});
  }
  return out;
}

class HttpKeepAlive : public httptest::OriginTest {};

TEST_F(HttpKeepAlive, RequestsOneAfterAnotherShareOneConnectionUntilTheHandleIsGone) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  EXPECT_EQ(Fetch(*connection, "/keep/first").body, "first");
  // More than the early-body buffer in small reads: the transfer pauses and resumes, and the
  // connection is still kept after the last byte.
  EXPECT_EQ(Fetch(*connection, "/bytes/1500000?keep", 4096).body, Pattern(1500000));
  EXPECT_EQ(Fetch(*connection, "/bytes/70000?keep&chunked").body, Pattern(70000));
  EXPECT_EQ(Fetch(*connection, "/bytes/0?keep").body, "");
  EXPECT_EQ(Fetch(*connection, "/keep/last").body, "last");
  EXPECT_EQ(origin_.Connections(), 1);
  EXPECT_EQ(Arrivals(origin_).size(), 5u);
  connection.reset();
  EXPECT_TRUE(origin_.WaitFor("eof", 1));
}

TEST_F(HttpKeepAlive, ClosingTheHandleLetsGoOfItsIdleConnections) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  EXPECT_EQ(Fetch(*connection, "/keep/only").body, "only");
  connection->Close();
  EXPECT_TRUE(origin_.WaitFor("eof", 1));
}

TEST_F(HttpKeepAlive, ABodyLeftUnreadOrAnAnswerThatClosesIsNeverReused) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  {
    // Far more than can wait in the buffers, so the exchange is not complete when it is closed.
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/bytes/3000000?keep"));
    ASSERT_TRUE(file->SendRequest());
    char some[100];
    ASSERT_EQ(file->Read(some, sizeof some), sizeof some);
  }
  EXPECT_EQ(Fetch(*connection, "/keep/fresh").body, "fresh");
  EXPECT_EQ(Fetch(*connection, "/tag/closing").body, "closing");
  EXPECT_EQ(Fetch(*connection, "/keep/after").body, "after");
  std::vector<int> conns;
  for (const Arrival& arrival : Arrivals(origin_)) conns.push_back(arrival.conn);
  EXPECT_EQ(conns, (std::vector<int>{1, 2, 2, 3}));
}

TEST_F(HttpKeepAlive, AConnectionTheServerClosedBetweenRequestsIsReplacedWithoutAFailure) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  EXPECT_EQ(Fetch(*connection, "/bye/first").body, "first");
  ASSERT_TRUE(origin_.WaitFor("closed", 1));
  Outcome outcome = Fetch(*connection, "/keep/second");
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.body, "second");
  EXPECT_EQ(origin_.Connections(), 2);
  std::vector<Arrival> arrivals = Arrivals(origin_);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[1].conn, 2);
}

struct DeathCase {
  const char* name;
  const char* object;  // what the server does with the request on the kept connection
  DWORD error;
};

void PrintTo(const DeathCase& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : "(null)"); }

class HttpKeptConnectionDies : public HttpKeepAlive, public ::testing::WithParamInterface<DeathCase> {};

// The server may have acted on a request it received: sending it again is left to the caller.
TEST_P(HttpKeptConnectionDies, AfterTheRequestWentOutAndFailsTheSendWithoutSendingAgain) {
  const DeathCase& c = GetParam();
  std::unique_ptr<CHttpConnection> connection = Connect();
  EXPECT_EQ(Fetch(*connection, "/keep/first").body, "first");
  Outcome outcome = Fetch(*connection, c.object);
  EXPECT_EQ(outcome.error, c.error);
  EXPECT_TRUE(outcome.failedAtSend);
  EXPECT_EQ(origin_.Connections(), 1);
  std::vector<Arrival> arrivals = Arrivals(origin_);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[1].path, c.object);
  // The caller's own next attempt is a new exchange on a new connection.
  EXPECT_EQ(Fetch(*connection, c.object == std::string("/silent") ? "/keep/again" : "/tag/again").body, "again");
  EXPECT_EQ(origin_.Connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpKeptConnectionDies,
    ::testing::Values(DeathCase{"ClosedWithoutAnswer", "/silent", ERROR_HTTP_INVALID_SERVER_RESPONSE},
                      DeathCase{"ResetWithoutAnswer", "/reset", ERROR_HTTP_INVALID_SERVER_RESPONSE}),
    [](const ::testing::TestParamInfo<DeathCase>& info) { return std::string(info.param.name); });

TEST_F(HttpKeepAlive, ServerCredentialsOfOneRequestAreNotSentByTheNextOnTheSameConnection) {
  std::unique_ptr<CHttpConnection> connection(session_.GetHttpConnection("127.0.0.1", origin_.port(), "user", "pass"));
  EXPECT_EQ(Fetch(*connection, "/auth/user/pass?keep").body, "welcome");
  EXPECT_EQ(Fetch(*connection, "/keep/after").body, "after");
  std::vector<Arrival> arrivals = Arrivals(origin_);
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_NE(arrivals[1].head.find("Authorization: Basic"), std::string::npos);
  // The next request reuses the connection that carried the credentials, without them.
  EXPECT_EQ(arrivals[2].conn, arrivals[1].conn);
  EXPECT_EQ(arrivals[2].head.find("Authorization"), std::string::npos) << arrivals[2].head;
}

TEST_F(HttpKeepAlive, ARequestTheEnvironmentSendsThroughAProxyNeverTakesADirectConnection) {
  httptest::Proxy proxy;
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_PRECONFIG);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  EXPECT_EQ(Fetch(*connection, "/keep/direct").body, "direct");
  env_.Set("http_proxy", "http://" + proxy.HostPort());
  EXPECT_EQ(Fetch(*connection, "/tag/proxied").body, "proxied");
  env_.Unset("http_proxy");
  EXPECT_EQ(Fetch(*connection, "/keep/direct-again").body, "direct-again");

  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].rfind("GET http://127.0.0.1:", 0), 0u) << proxy.Requests()[0];
  std::vector<Arrival> arrivals = Arrivals(origin_);
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_EQ(arrivals[0].conn, 1);
  EXPECT_NE(arrivals[1].conn, 1);  // the proxy's own connection to the server
  EXPECT_EQ(arrivals[2].conn, 1);
}

TEST_F(HttpKeepAlive, EachRequestKeepsItsOwnTimeOutsOnAReusedConnection) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  EXPECT_EQ(Fetch(*connection, "/keep/first").body, "first");
  Outcome outcome = Fetch(*connection, "/idle", 102400,
                          [](CHttpFile& file) { file.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 200); });
  EXPECT_EQ(outcome.error, ERROR_INTERNET_TIMEOUT);
  EXPECT_TRUE(outcome.failedAtSend);
  EXPECT_EQ(origin_.Connections(), 1);
}

}  // namespace
