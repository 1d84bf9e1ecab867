// AfxParseURL: what splits and what does not.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/http/http.h"

namespace {

// Runs AfxParseURL over a table of URLs and compares its result and all four outputs. A URL that
// splits gives its service, server, object and port, with "/" for a missing path and the usual
// port of the scheme when none is written. A refused URL must still set the outputs, to the
// unknown service, empty strings and port 0. A null URL has a test of its own, which looks at the
// return value only.
struct UrlCase {
  const char* url;
  BOOL ok;
  DWORD service;
  const char* server;
  const char* object;
  INTERNET_PORT port;
};

void PrintTo(const UrlCase& c, std::ostream* out) { *out << (c.url != nullptr ? c.url : "(null)"); }

class ParseUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrl, SplitsAsListed) {
  const UrlCase& c = GetParam();
  // No row expects 99 or "stale", so an output the call leaves untouched fails the comparison, for
  // refused URLs too.
  DWORD service = 99;
  CString server("stale");
  CString object("stale");
  INTERNET_PORT port = 99;
  EXPECT_EQ(AfxParseURL(c.url, service, server, object, port), c.ok);
  EXPECT_EQ(service, c.service);
  EXPECT_STREQ(server, c.server);
  EXPECT_STREQ(object, c.object);
  EXPECT_EQ(port, c.port);
}

constexpr DWORD kHttp = AFX_INET_SERVICE_HTTP;
constexpr DWORD kUnknown = AFX_INET_SERVICE_UNK;

// The scheme is matched without regard to case, while the server keeps its own. Escapes, "..",
// double slashes and backslashes reach the object unchanged. Ports run from 1 to 65535: 0 and
// 65536 are refused, and so is a colon with no digits, instead of falling back to 80. Leading
// zeros do no harm, so 00080 is 80.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseUrl,
    ::testing::Values(UrlCase{"http://example.com", TRUE, kHttp, "example.com", "/", 80},
                      UrlCase{"HTTP://Files.Example:8080/a/b?c=d#e", TRUE, kHttp, "Files.Example", "/a/b?c=d#e", 8080},
                      UrlCase{"http://h/a%20b/../c//d\\e", TRUE, kHttp, "h", "/a%20b/../c//d\\e", 80},
                      UrlCase{"http://h:1/", TRUE, kHttp, "h", "/", 1},
                      UrlCase{"http://h:65535", TRUE, kHttp, "h", "/", 65535},
                      UrlCase{"http://h:00080/x", TRUE, kHttp, "h", "/x", 80},
                      UrlCase{"http://表.example/表", TRUE, kHttp, "表.example", "/表", 80},
                      UrlCase{"https://h/x", TRUE, AFX_INET_SERVICE_HTTPS, "h", "/x", 443},
                      UrlCase{"FTP://h", TRUE, AFX_INET_SERVICE_FTP, "h", "/", 21},
                      UrlCase{"http:/x/y", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http:///x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://:80/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://h:/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://h:0/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://h:65536/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://h:123456", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://h:8a/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"http://user:pw@h/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"gopher://h/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"h/x", FALSE, kUnknown, "", "", 0},
                      UrlCase{"", FALSE, kUnknown, "", "", 0}));

TEST(ParseUrlNull, IsRefused) {
  DWORD service = 0;
  CString server;
  CString object;
  INTERNET_PORT port = 0;
  EXPECT_FALSE(AfxParseURL(nullptr, service, server, object, port));
}

}  // namespace
