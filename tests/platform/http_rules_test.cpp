// The rules under the HTTP classes, without a network: request targets, redirect resolution,
// the environment's proxy choice, reserved names, response heads and Basic credentials.
#include <gtest/gtest.h>

#include "http_peers.h"
#include "platform/http/detail/auth.h"
#include "platform/http/detail/proxy_route.h"
#include "platform/http/detail/request_target.h"
#include "platform/http/detail/response_head.h"

namespace {

using namespace plat::http;

// Plain functions and small value types are called directly and their results compared with fixed
// values, mostly from tables of cases. An empty optional is a result of its own here: a redirect
// not to be followed, a direct route or a body length not known beforehand. Only the proxy choice
// depends on outside state, the environment, and its test changes the variables step by step, so
// the order of its statements matters.
TEST(HttpTarget, AbsoluteFormCarriesThePortOnlyWhenNot80) {
  EXPECT_EQ(AbsoluteTarget(Hop{"h", 80, "/a b"}), "http://h/a%20b");
  // An object without a leading slash gets one, so "x" becomes /x.
  EXPECT_EQ(AbsoluteTarget(Hop{"h", 8080, "x"}), "http://h:8080/x");
}

// An empty target means that the redirect is not followed.
struct RedirectCase {
  const char* location;
  std::optional<Hop> to;
};

TEST(HttpTarget, RedirectsResolveAgainstTheCurrentUrl) {
  // A relative location replaces what follows the last slash and drops the old query: from
  // /dir/list.bin?x=1, part2.bin gives /dir/part2.bin and ../up?q=2 gives /up?q=2. A location that
  // names a host does not inherit port 8080 but falls back to 80. The fragment is dropped, a
  // missing path becomes /, and the scheme is matched without regard to case. Port 0 is refused.
  Hop from{"files.test", 8080, "/dir/list.bin?x=1"};
  const RedirectCase cases[] = {
      {"/other", Hop{"files.test", 8080, "/other"}},
      {"part2.bin", Hop{"files.test", 8080, "/dir/part2.bin"}},
      {"../up?q=2", Hop{"files.test", 8080, "/up?q=2"}},
      {"http://mirror.test/x#fragment", Hop{"mirror.test", 80, "/x"}},
      {"HTTP://mirror.test:81", Hop{"mirror.test", 81, "/"}},
      {"//mirror.test/y", Hop{"mirror.test", 80, "/y"}},
      {"https://mirror.test/x", std::nullopt},
      {"ftp://mirror.test/x", std::nullopt},
      {"http://mirror.test:0/x", std::nullopt},
  };
  for (const RedirectCase& c : cases) {
    SCOPED_TRACE(c.location);
    std::optional<Hop> to = ResolveRedirect(from, c.location);
    // A mismatch ends the test here, so the comparisons below never dereference an empty optional.
    ASSERT_EQ(to.has_value(), c.to.has_value());
    if (!to) continue;
    EXPECT_EQ(to->host, c.to->host);
    EXPECT_EQ(to->port, c.to->port);
    EXPECT_EQ(to->object, c.to->object);
  }
}

struct NoProxyCase {
  const char* host;
  const char* list;
  bool exempt;
};

TEST(HttpNoProxy, ReadsTheListAsLibcurlDoes) {
  const NoProxyCase cases[] = {
      {"files.example.com", "*", true},
      {"files.example.com", "example.com", true},
      {"files.example.com", ".example.com", true},
      {"example.com", ".example.com.", true},
      {"FILES.Example.COM.", "example.com", true},
      {"notexample.com", "example.com", false},
      {"files.example.com", "other.test, example.com", true},
      {"files.example.com", "other.test,,  ,example.com", true},
      {"files.example.com", "*.example.com", false},
      {"files.example.com", "", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.0/8", true},
      {"127.0.0.1", "10.0.0.0/8", false},
      {"127.0.0.1", "0.0.1", false},
      {"127.0.0.1", "localhost", false},
      {"[::1]", "::1", true},
      {"[::1]", "::1/128", true},
      {"[::1]", "::2", false},
      {"[fe80::1]", "fe80::/64", true},
      {"[fe80::1]", "fe81::/64", false},
  };
  for (const NoProxyCase& c : cases) {
    // The quotes keep an empty list visible in a failure message.
    SCOPED_TRACE(std::string(c.host) + " in '" + c.list + "'");
    EXPECT_EQ(ExemptFromProxy(c.host, c.list), c.exempt);
  }
}

TEST(HttpProxyChoice, FollowsTheAccessTypeAndTheEnvironment) {
  httptest::EnvGuard env;
  env.Set("http_proxy", "http://envproxy.test:3128/");
  // http_proxy is set already, so an empty result shows that direct access does not look at it.
  EXPECT_FALSE(ChooseProxy(ProxySetting{Access::Direct, ""}, "files.test"));

  std::optional<ProxyRoute> named = ChooseProxy(ProxySetting{Access::Named, "named.test:8080"}, "files.test");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->url, "http://named.test:8080");
  EXPECT_EQ(named->host, "named.test");
  EXPECT_TRUE(named->absoluteForm);

  // A default ProxySetting goes by the environment.
  std::optional<ProxyRoute> fromEnvironment = ChooseProxy(ProxySetting{}, "files.test");
  ASSERT_TRUE(fromEnvironment);
  EXPECT_EQ(fromEnvironment->url, "http://envproxy.test:3128/");
  EXPECT_EQ(fromEnvironment->host, "envproxy.test");
  EXPECT_TRUE(fromEnvironment->absoluteForm);

  // The upper-case list counts here only because the guard has cleared the lower-case one.
  env.Set("NO_PROXY", "files.test");
  EXPECT_FALSE(ChooseProxy(ProxySetting{}, "files.test"));
  // NO_PROXY still lists files.test, yet the proxy is used: once no_proxy is set, the other list
  // is not consulted.
  env.Set("no_proxy", "other.test");  // the lower-case list is read first
  EXPECT_TRUE(ChooseProxy(ProxySetting{}, "files.test"));

  env.Set("http_proxy", "");  // empty is unset
  // A SOCKS proxy passes the connection on without reading HTTP, so the request keeps its origin
  // form and absoluteForm is false.
  env.Set("ALL_PROXY", "socks5h://socks.test:1080");
  std::optional<ProxyRoute> socks = ChooseProxy(ProxySetting{}, "files.test");
  ASSERT_TRUE(socks);
  EXPECT_EQ(socks->host, "socks.test");
  EXPECT_FALSE(socks->absoluteForm);

  // ALL_PROXY has to go first, or it would supply a proxy and hide whether HTTP_PROXY is read.
  // http_proxy is still empty at this point.
  env.Unset("ALL_PROXY");
  env.Set("HTTP_PROXY", "http://upper.test:3128");
  EXPECT_FALSE(ChooseProxy(ProxySetting{}, "files.test"));
}

// The top-level domain invalid is reserved by the DNS standards. Only the last label decides,
// whatever its case and with or without a closing dot, so invalid.test is an ordinary name.
TEST(HttpReservedNames, InvalidTopLevelDomainNeverResolves) {
  for (const char* name : {"invalid", "x.invalid", "a.b.INVALID", "x.invalid."}) {
    EXPECT_TRUE(IsReservedInvalidName(name)) << name;
  }
  for (const char* name : {"invalid.test", "notinvalid", "x.invalidx", "127.0.0.1", ""}) {
    EXPECT_FALSE(IsReservedInvalidName(name)) << name;
  }
}

TEST(HttpResponseHead, CollectsFieldsAndContinuations) {
  ResponseHead head;
  head.AddLine("HTTP/1.1 302 Found");
  head.AddLine("Location: /a");
  head.AddLine("WWW-Authenticate: Digest realm=\"x\"");
  // A line that starts with a blank continues the field before it. It is joined with a single
  // blank, so the two lines make one value, while the repeated field below becomes a second value.
  head.AddLine("  , Basic realm=\"y\"");
  head.AddLine("www-authenticate: Bearer");
  EXPECT_EQ(head.status, 302u);
  EXPECT_EQ(*head.First("location"), "/a");
  EXPECT_EQ(head.Values("WWW-Authenticate"),
            (std::vector<std::string>{"Digest realm=\"x\" , Basic realm=\"y\"", "Bearer"}));
  // A new status line starts a new response and drops the fields collected so far. Without that,
  // the redirect's Location would still be found after the final 200.
  head.AddLine("HTTP/1.1 200 OK");
  EXPECT_EQ(head.status, 200u);
  EXPECT_EQ(head.First("Location"), nullptr);
}

// An empty result means that the headers give no byte count. A final chunked coding overrides
// Content-Length, whatever its case, and 204 and 304 have no body, so their length is 0 even when
// the header says 12.
TEST(HttpResponseHead, BodyLengthFollowsTheFraming) {
  auto length = [](std::initializer_list<const char*> lines) {
    ResponseHead head;
    for (const char* line : lines) head.AddLine(line);
    return head.BodyLength();
  };
  EXPECT_EQ(length({"HTTP/1.1 200 OK", "Content-Length: 12"}), 12u);
  EXPECT_EQ(length({"HTTP/1.1 200 OK", "Content-Length: 12", "Transfer-Encoding: gzip, Chunked"}), std::nullopt);
  EXPECT_EQ(length({"HTTP/1.1 200 OK", "Content-Length: 12abc"}), std::nullopt);
  EXPECT_EQ(length({"HTTP/1.1 200 OK"}), std::nullopt);
  EXPECT_EQ(length({"HTTP/1.1 204 No Content", "Content-Length: 12"}), 0u);
  EXPECT_EQ(length({"HTTP/1.1 304 Not Modified", "Content-Length: 12"}), 0u);
}

TEST(HttpCredentials, BasicValuesAndChallenges) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // Bytes above 0x7F must be taken as unsigned, or sign extension would disturb the neighbouring
  // bits. Four bytes make one full group, //79, and one byte over, padded to /A==.
  EXPECT_EQ(Base64("\xFF\xFE\xFD\xFC"), "//79/A==");
  EXPECT_EQ(BasicAuthorization(Credentials{"Aladdin", "open sesame"}), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_TRUE(OffersBasic({"Basic realm=\"x\""}));
  // A field can hold several challenges separated by commas, so the scheme is looked for beyond
  // the start, in any case, but only as a whole word: Basicish does not count.
  EXPECT_TRUE(OffersBasic({"Bearer", "NTLM, basic"}));
  EXPECT_FALSE(OffersBasic({"Digest realm=\"x\", nonce=\"y\""}));
  EXPECT_FALSE(OffersBasic({"Basicish"}));
  EXPECT_FALSE(OffersBasic({}));
}

}  // namespace
