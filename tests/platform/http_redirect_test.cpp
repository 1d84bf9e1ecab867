// Redirects: 301, 302, 303, 307 and 308 are followed, at most 10, only to http URLs; status and
// length are the last response's.
#include <gtest/gtest.h>

#include <memory>

#include "http_peers.h"

namespace {

using httptest::Fetch;
using httptest::Origin;
using httptest::Outcome;

// Each test gets an object whose answer is a redirect and checks where the request ended up. Every
// Get makes a new connection object on the shared session, and the origin's connection count,
// which grows through a whole test, shows how many hops were made.
class HttpRedirect : public ::testing::Test {
 protected:
  Outcome Get(const std::string& object) {
    std::unique_ptr<CHttpConnection> connection(session_.GetHttpConnection("127.0.0.1", origin_.port()));
    return Fetch(*connection, object);
  }

  httptest::EnvGuard env_;
  Origin origin_;
  CInternetSession session_{"t", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(HttpRedirect, EveryRedirectStatusIsFollowed) {
  for (int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    Outcome outcome = Get("/redirect/2?code=" + std::to_string(code));
    EXPECT_EQ(outcome.status, 200u);
    EXPECT_EQ(outcome.length, 6u);
    EXPECT_EQ(outcome.body, "landed");
  }
  // Five codes, each with two redirects and the landing page: 5 * 3 = 15 connections.
  EXPECT_EQ(origin_.Connections(), 15);
}

TEST_F(HttpRedirect, TenAreFollowedAndTheEleventhIsTheAnswer) {
  EXPECT_EQ(Get("/redirect/10").body, "landed");
  // The first request and ten followed redirects make 11. The longer chain below also stops after
  // 11, its last answer being the eleventh redirect itself, which gives 22.
  EXPECT_EQ(origin_.Connections(), 11);
  Outcome outcome = Get("/redirect/11");
  EXPECT_EQ(outcome.status, 302u);
  EXPECT_EQ(outcome.length, 0u);
  EXPECT_EQ(origin_.Connections(), 22);
}

TEST_F(HttpRedirect, RelativeAndAbsoluteLocationsAreResolved) {
  // The base is the directory /goto/, so ../tag/relative becomes /tag/relative.
  EXPECT_EQ(Get("/goto/302?to=../tag/relative").body, "relative");
  Origin other;
  EXPECT_EQ(Get("/goto/307?to=http://127.0.0.1:" + std::to_string(other.port()) + "/tag/elsewhere").body, "elsewhere");
  EXPECT_EQ(other.Connections(), 1);
}

TEST_F(HttpRedirect, OnlyHttpIsFollowed) {
  for (const char* to : {"https://127.0.0.1/tag/x", "ftp://127.0.0.1/x", "mailto:someone"}) {
    SCOPED_TRACE(to);
    EXPECT_EQ(Get(std::string("/goto/302?to=") + to).status, 302u);
  }
  // One connection for each target: the redirect is handed back as the answer, with no further hop
  // to the origin.
  EXPECT_EQ(origin_.Connections(), 3);
}

TEST_F(HttpRedirect, OtherStatusesWithALocationAreAnswers) {
  EXPECT_EQ(Get("/goto/300?to=/tag/x").status, 300u);
  EXPECT_EQ(Get("/goto/201?to=/tag/x").status, 201u);
  EXPECT_EQ(origin_.Connections(), 2);
}

}  // namespace
