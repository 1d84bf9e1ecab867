// The three access types with the environment naming a proxy, the named proxy's absolute-form
// requests, and proxy credentials only to the proxy, only after its 407.
#include <gtest/gtest.h>

#include <memory>

#include "http_peers.h"

namespace {

using httptest::Fetch;
using httptest::Head;
using httptest::Origin;
using httptest::Outcome;
using httptest::Proxy;

// Each test sends one or more GETs and then reads the peers' logs, because the body alone cannot
// tell which way a request went: the proxy forwards to the same origin. The fixtures own an origin
// and a proxy, and Get makes a new session for every call, so access type and proxy text can
// differ from test to test. The environment guard is declared before the peers, so it clears the
// proxy variables before they start and restores them after they have stopped. Expected heads are
// compared byte for byte, so an added, missing or reordered header fails a test.
class HttpProxy : public ::testing::Test {
 protected:
  Outcome Get(DWORD access, const char* proxyText = nullptr, const char* object = "/tag/x") {
    CInternetSession session("t", 1, access, proxyText);
    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
    return Fetch(*connection, object);
  }

  std::string OriginHost() const { return "127.0.0.1:" + std::to_string(origin_.port()); }
  // Host names the origin even though the proxy receives the request; only the request line
  // differs from OriginRequest.
  std::string AbsoluteRequest(const std::string& object) const {
    return Head("GET http://" + OriginHost() + object + " HTTP/1.1", {"Host: " + OriginHost(), "User-Agent: t"});
  }
  std::string OriginRequest(const std::string& object) const {
    return Head("GET " + object + " HTTP/1.1", {"Host: " + OriginHost(), "User-Agent: t"});
  }

  httptest::EnvGuard env_;
  Origin origin_;
  Proxy proxy_;
};

TEST_F(HttpProxy, PreconfigGoesThroughTheEnvironmentsHttpProxy) {
  env_.Set("http_proxy", "http://" + proxy_.HostPort() + "/");
  Outcome outcome = Get(INTERNET_OPEN_TYPE_PRECONFIG);
  EXPECT_EQ(outcome.body, "x");
  EXPECT_EQ(proxy_.Requests(), std::vector<std::string>{AbsoluteRequest("/tag/x")});
  // The origin's one connection comes from the proxy, which shows that the request was forwarded
  // and not answered by the proxy itself.
  EXPECT_EQ(origin_.Connections(), 1);
}

TEST_F(HttpProxy, PreconfigTakesAllProxyWhenHttpProxyIsUnset) {
  // This value has no scheme, unlike the URL in the test above, and must still be taken as an HTTP
  // proxy.
  env_.Set("all_proxy", proxy_.HostPort());
  EXPECT_EQ(Get(INTERNET_OPEN_TYPE_PRECONFIG).body, "x");
  EXPECT_EQ(proxy_.Connections(), 1);
}

// libcurl has the same rule: of the proxy variables, http_proxy alone is read in lower case only.
TEST_F(HttpProxy, PreconfigNeverReadsUpperCaseHttpProxy) {
  env_.Set("HTTP_PROXY", proxy_.HostPort());
  EXPECT_EQ(Get(INTERNET_OPEN_TYPE_PRECONFIG).body, "x");
  EXPECT_EQ(proxy_.Connections(), 0);
  EXPECT_EQ(origin_.Requests(), std::vector<std::string>{OriginRequest("/tag/x")});
}

TEST_F(HttpProxy, PreconfigHonoursNoProxy) {
  env_.Set("http_proxy", proxy_.HostPort());
  // The second entry is the one that matches: /8 compares the first 8 bits, 127 in both addresses.
  // The blank after the comma must not spoil it.
  env_.Set("no_proxy", "example.com, 127.0.0.0/8");
  EXPECT_EQ(Get(INTERNET_OPEN_TYPE_PRECONFIG).body, "x");
  EXPECT_EQ(proxy_.Connections(), 0);
  EXPECT_EQ(origin_.Connections(), 1);
}

TEST_F(HttpProxy, DirectIgnoresTheEnvironment) {
  // Both variables name a working proxy, so reading either one would show up as a connection in
  // its log.
  env_.Set("http_proxy", proxy_.HostPort());
  env_.Set("all_proxy", proxy_.HostPort());
  EXPECT_EQ(Get(INTERNET_OPEN_TYPE_DIRECT).body, "x");
  EXPECT_EQ(proxy_.Connections(), 0);
  EXPECT_EQ(origin_.Requests(), std::vector<std::string>{OriginRequest("/tag/x")});
}

TEST_F(HttpProxy, NamedProxyWinsOverTheEnvironmentInAbsoluteForm) {
  // Both settings would spoil the result if they were read: the closed port would make the request
  // fail, and the * would exempt every host and leave the proxy's log empty.
  env_.Set("http_proxy", "127.0.0.1:" + std::to_string(httptest::ClosedPort()));
  env_.Set("no_proxy", "*");
  std::string named = proxy_.HostPort();
  // The object mixes an encoded blank with a raw one. The raw one becomes %20 while the existing
  // %20 stays as it is, not %2520, so the tag arrives as a%20b%20c.
  Outcome outcome = Get(INTERNET_OPEN_TYPE_PROXY, named.c_str(), "/tag/a%20b c");
  EXPECT_EQ(outcome.body, "a%20b%20c");
  EXPECT_EQ(proxy_.Requests(), std::vector<std::string>{AbsoluteRequest("/tag/a%20b%20c")});
}

TEST_F(HttpProxy, NamedProxyLeavesPort80OutOfTheUrlAndHost) {
  std::string named = proxy_.HostPort();
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_PROXY, named.c_str());
  // Port 0 means 80. The proxy answers for every host but 127.0.0.1 itself: nothing is resolved.
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("files.example.test", 0));
  // The answer repeats the host of the request, so the name reached the proxy unresolved.
  EXPECT_EQ(Fetch(*connection, "/x").body, "proxy:files.example.test");
  EXPECT_EQ(proxy_.Requests(),
            std::vector<std::string>{Head("GET http://files.example.test/x HTTP/1.1",
                                          {"Host: files.example.test", "User-Agent: t"})});
}

// The text must be a host, a colon and a decimal port from 1 to 65535, so 65535 passes and 65536
// does not. A scheme, a user, a blank or trailing text makes it invalid. An IPv6 address needs
// brackets, since in ::1:8080 nothing marks where the address ends and the port begins.
TEST(HttpProxyText, ThatIsNotHostAndPortIsRefused) {
  for (const char* text : {"", "proxy", ":8080", "proxy:", "proxy:0", "proxy:65536", "proxy:123456", "proxy:80a",
                           "http://proxy:8080", "user@proxy:8080", "pro xy:8080", "::1:8080"}) {
    SCOPED_TRACE(text);
    try {
      CInternetSession session("t", 1, INTERNET_OPEN_TYPE_PROXY, text);
      // This failure does not end the test, so the remaining texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (CInternetException* e) {
      EXPECT_EQ(e->m_dwError, ERROR_INTERNET_INVALID_URL);
      // The exception is thrown as a pointer, so whoever catches it must release it with Delete.
      e->Delete();
    }
  }
  for (const char* text : {"proxy:1", "proxy:65535", "10.0.0.1:3128", "[::1]:8080"}) {
    SCOPED_TRACE(text);
    EXPECT_NO_THROW(CInternetSession("t", 1, INTERNET_OPEN_TYPE_PROXY, text));
  }
}

// The same peers as above, but this proxy is started with the user and password it demands and
// answers 407 to a request without them.
class HttpProxyCredentials : public ::testing::Test {
 protected:
  httptest::EnvGuard env_;
  Origin origin_;
  Proxy proxy_{std::string("pu:pp")};
};

TEST_F(HttpProxyCredentials, GoToTheProxyOnlyAfterIts407) {
  std::string named = proxy_.HostPort();
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_PROXY, named.c_str());
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_PROXY_USERNAME, "pu"));
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_PROXY_PASSWORD, "pp"));
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  Outcome outcome = Fetch(*connection, "/tag/in");
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "in");

  std::string origin = "127.0.0.1:" + std::to_string(origin_.port());
  std::string line = "GET http://" + origin + "/tag/in HTTP/1.1";
  // Two requests with the same request line, in order of arrival: the first goes out bare, and its
  // 407 brings the second with the credentials. The header's value is the Base64 of "pu:pp". The
  // origin sees one request, because the proxy answered the first by itself.
  EXPECT_EQ(proxy_.Requests(),
            (std::vector<std::string>{Head(line, {"Host: " + origin, "User-Agent: t"}),
                                      Head(line, {"Host: " + origin, "User-Agent: t", "Proxy-Authorization: Basic cHU6cHA="})}));
  // The proxy drops its own header; the server never sees the proxy's credentials.
  EXPECT_EQ(origin_.Requests(),
            std::vector<std::string>{Head("GET /tag/in HTTP/1.1", {"Host: " + origin, "User-Agent: t"})});
}

TEST_F(HttpProxyCredentials, Without407NothingIsSentAndWithoutCredentialsThe407IsTheAnswer) {
  std::string named = proxy_.HostPort();
  // No proxy user or password is set on this session. The connection gets the very pair the proxy
  // would accept, so a final 407 shows that it was not offered there.
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_PROXY, named.c_str());
  // The connection's credentials are the server's, not the proxy's.
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port(), "pu", "pp"));
  Outcome outcome = Fetch(*connection, "/tag/in");
  EXPECT_EQ(outcome.status, 407u);
  // One request means that the 407 was not followed by a second try.
  ASSERT_EQ(proxy_.Requests().size(), 1u);
  // The search text is also the tail of "Proxy-Authorization", so one search rules out both
  // headers.
  EXPECT_EQ(proxy_.Requests()[0].find("Authorization"), std::string::npos);
  EXPECT_EQ(origin_.Connections(), 0);
}

// Here the origin itself sends the 407 and no proxy is in use. The session's proxy credentials
// must stay unused: one request, no second try, neither authorization header.
TEST(HttpProxyCredentialsDirect, NeverGoToAServerThatAnswers407) {
  httptest::EnvGuard env;
  Origin origin;
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  session.SetOption(INTERNET_OPTION_PROXY_USERNAME, "pu");
  session.SetOption(INTERNET_OPTION_PROXY_PASSWORD, "pp");
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin.port()));
  EXPECT_EQ(Fetch(*connection, "/proxyauth").status, 407u);
  ASSERT_EQ(origin.Requests().size(), 1u);
  EXPECT_EQ(origin.Requests()[0].find("Authorization"), std::string::npos);
}

}  // namespace
