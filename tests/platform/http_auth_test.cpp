// Server credentials: offered only after a 401 from the connection's own server, once, and only
// for the Basic scheme.
#include <gtest/gtest.h>

#include <memory>

#include "http_peers.h"

namespace {

using httptest::Fetch;
using httptest::Head;
using httptest::Origin;
using httptest::Outcome;

// Sends requests to a local Origin and checks from its log when an Authorization header goes out.
// Get opens a connection with the given user and password, fetches one object and drops the
// connection again; the tests then compare the status, the body, the logged heads and the number
// of connections. The order of the members matters: env_ clears the proxy variables before the
// server starts and the session opens, and puts them back after both are gone.
class HttpServerCredentials : public ::testing::Test {
 protected:
  Outcome Get(const std::string& object, LPCSTR user, LPCSTR password) {
    std::unique_ptr<CHttpConnection> connection(session_.GetHttpConnection("127.0.0.1", origin_.port(), user, password));
    return Fetch(*connection, object);
  }
  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(origin_.port()); }

  httptest::EnvGuard env_;
  Origin origin_;
  CInternetSession session_{"t", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(HttpServerCredentials, AreOfferedOnlyAfterA401) {
  Outcome outcome = Get("/auth/user/secret", "user", "secret");
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.body, "welcome");
  // Heads are compared whole, so the repeat may differ from the first request only by its
  // Authorization line.
  EXPECT_EQ(origin_.Requests(),
            (std::vector<std::string>{
                Head("GET /auth/user/secret HTTP/1.1", {HostLine(), "User-Agent: t"}),
                Head("GET /auth/user/secret HTTP/1.1", {HostLine(), "User-Agent: t", "Authorization: Basic dXNlcjpzZWNyZXQ="})}));
  EXPECT_EQ(origin_.Connections(), 2);
}

TEST_F(HttpServerCredentials, AreNeverSentWhenNoServerAsks) {
  EXPECT_EQ(Get("/tag/open", "user", "secret").body, "open");
  EXPECT_EQ(origin_.Requests(), std::vector<std::string>{Head("GET /tag/open HTTP/1.1", {HostLine(), "User-Agent: t"})});
}

TEST_F(HttpServerCredentials, RefusedCredentialsAreNotTriedAgain) {
  Outcome outcome = Get("/auth/user/secret", "user", "wrong");
  EXPECT_EQ(outcome.status, 401u);
  EXPECT_EQ(outcome.body, "denied");
  // One connection for the bare request and one for the repeat with credentials; a third would
  // mean they were tried again.
  EXPECT_EQ(origin_.Connections(), 2);
}

TEST_F(HttpServerCredentials, WithoutCredentialsThe401IsTheAnswer) {
  EXPECT_EQ(Get("/auth/user/secret", nullptr, nullptr).status, 401u);
  EXPECT_EQ(origin_.Connections(), 1);
}

TEST_F(HttpServerCredentials, GoOnlyToABasicChallenge) {
  // The query makes the server ask for another scheme, so there is no second request.
  EXPECT_EQ(Get("/auth/user/secret?digest", "user", "secret").status, 401u);
  EXPECT_EQ(origin_.Connections(), 1);
}

TEST_F(HttpServerCredentials, PasswordAloneIsOffered) {
  // The user part of the path is empty, to match the null user.
  EXPECT_EQ(Get("/auth//secret", nullptr, "secret").status, 200u);
}

// The escapes are the code page 932 bytes of the name. The last character is 83 55, and 55 is a
// plain U, so it needs no escape after %83.
TEST_F(HttpServerCredentials, TravelInCodePage932) {
  // ユーザ in code page 932, as the server expects it.
  EXPECT_EQ(Get("/auth/%83%86%81%5B%83U/pw", "ユーザ", "pw").status, 200u);
}

TEST_F(HttpServerCredentials, NeverFollowARedirectToAnotherServer) {
  Origin other;
  std::string to = "http://127.0.0.1:" + std::to_string(other.port()) + "/auth/user/secret";
  Outcome outcome = Get("/goto/302?to=" + to, "user", "secret");
  EXPECT_EQ(outcome.status, 401u);
  // The other server answers 401 itself, yet it sees a single request: its challenge brings no
  // repeat with the credentials.
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].find("Authorization"), std::string::npos);
}

TEST_F(HttpServerCredentials, FollowARedirectOnTheSameServer) {
  EXPECT_EQ(Get("/goto/302?to=/auth/user/secret", "user", "secret").body, "welcome");
  // One connection each for the redirect, the bare request that gets the 401, and the repeat with
  // credentials.
  EXPECT_EQ(origin_.Connections(), 3);
}

}  // namespace
