// The exact bytes a request puts on the wire: the request line with its encoded object, Host and
// User-Agent, and nothing else.
#include <gtest/gtest.h>

#include <memory>

#include "http_peers.h"
#include "platform/res/framework_strings.h"
#include "platform/test/reset.h"
#include "platform/test/resources.h"

namespace {

using httptest::Fetch;
using httptest::Head;
using httptest::Origin;

// Sends one request per test and compares everything the origin recorded with a head built by
// hand. The whole text must match, so an added, missing or reordered header fails as surely as a
// wrong byte. The fixture supplies the origin, the Host line with its port and the single recorded
// request, and resets the layer afterwards.
class HttpWire : public ::testing::Test {
 protected:
  void TearDown() override { plat::test::Reset(); }

  std::string HostLine() const { return "Host: 127.0.0.1:" + std::to_string(origin_.port()); }

  // A function that returns a value cannot use ASSERT, so a wrong count is only noted and the
  // empty case is handled before front() is called.
  std::string OnlyRequest() const {
    std::vector<std::string> requests = origin_.Requests();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? std::string() : requests.front();
  }

  httptest::EnvGuard env_;
  Origin origin_;
};

TEST_F(HttpWire, RequestCarriesOnlyRequestLineHostAndAgentInCodePage932) {
  CInternetSession session("カルデナ Online", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  httptest::Outcome outcome = Fetch(*connection, "/tag/x");
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.body, "x");
  // The session got its agent as UTF-8; on the wire each kana is a two-byte code page 932 pair,
  // such as 83 4A for カ.
  EXPECT_EQ(OnlyRequest(),
            Head("GET /tag/x HTTP/1.1", {HostLine(), "User-Agent: \x83\x4A\x83\x8B\x83\x66\x83\x69 Online"}));
}

TEST_F(HttpWire, AgentWithoutCodePage932FormGoesOutAsUtf8) {
  // The four bytes are one emoji in UTF-8, which code page 932 cannot express. The agent then goes
  // out unchanged, with no replacement character.
  CInternetSession session("agent \xF0\x9F\x98\x80", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  Fetch(*connection, "/tag/x");
  EXPECT_EQ(OnlyRequest(), Head("GET /tag/x HTTP/1.1", {HostLine(), "User-Agent: agent \xF0\x9F\x98\x80"}));
}

TEST_F(HttpWire, DefaultAgentIsTheApplicationName) {
  // Static, so the table and the set outlast the test body and the layer can refer to them until
  // TearDown.
  static const plat::res::StringEntry strings[] = {{plat::res::kIdsApplicationName, "カルデナ Online HD"}};
  static const plat::res::ResourceSet resources{strings, {}, {}};
  plat::test::UseResources(resources);
  // The null agent is what asks for the application name, so the resources have to be installed
  // first.
  CInternetSession session(nullptr, 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  Fetch(*connection, "/tag/x");
  EXPECT_EQ(OnlyRequest(),
            Head("GET /tag/x HTTP/1.1", {HostLine(), "User-Agent: \x83\x4A\x83\x8B\x83\x66\x83\x69 Online HD"}));
}

TEST_F(HttpWire, EmptyAgentSendsNoUserAgent) {
  CInternetSession session("", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  Fetch(*connection, "/tag/x");
  // Only the Host line is expected: the User-Agent header is left out altogether, not sent without
  // a value.
  EXPECT_EQ(OnlyRequest(), Head("GET /tag/x HTTP/1.1", {HostLine()}));
}

TEST_F(HttpWire, ObjectBytesArePercentEncodedAsListedAndTheRestKept) {
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  // Control bytes, blank, DEL, bytes above 0x7F (表 in UTF-8, a CP932 pair), "<>\^{|}, back-quote;
  // kept: %, #, ?, &, =, ~, ', /., and ASCII letters and digits.
  Fetch(*connection, "/p/\x01 \x7F\xE8\xA1\xA8\x95\x5C\"<>\\^{|}`%41#frag?a=1&b=~'/./..");
  // Encoding goes byte by byte and knows nothing of characters: the 5C that ends the code page 932
  // pair and the plain backslash both become %5C. The existing %41 is neither decoded to A nor
  // encoded again to %2541, and the dot segments are not collapsed.
  EXPECT_EQ(OnlyRequest(),
            Head("GET /p/%01%20%7F%E8%A1%A8%95%5C%22%3C%3E%5C%5E%7B%7C%7D%60%41#frag?a=1&b=~'/./.. HTTP/1.1",
                 {HostLine(), "User-Agent: t"}));
}

TEST_F(HttpWire, ObjectWithoutLeadingSlashGetsOne) {
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  Fetch(*connection, "tag/y");
  EXPECT_EQ(OnlyRequest(), Head("GET /tag/y HTTP/1.1", {HostLine(), "User-Agent: t"}));
}

}  // namespace
