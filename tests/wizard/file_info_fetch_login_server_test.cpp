// Where the fetch finds the login server: the profile entry "Server" of section "Login", else the
// built-in host and port 9070.
#include <string>

#include "install_flow_fixture.h"
#include "wizard/file_info_fetcher.h"

namespace {

// Each row gives a profile entry and the host and port that GetLoginServer must read from it. The
// test writes the entry, or leaves it out when the pointer is null, then calls the static function
// directly, so no page or connection takes part.
struct ServerCase {
  const char* name;
  const char* entry;  // null: no entry
  std::string host;
  WORD port;
};

class LoginServer : public flowtest::InstallFlowTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(LoginServer, ComesFromTheProfileEntry) {
  const ServerCase& c = GetParam();
  if (c.entry != nullptr) SetLoginServer(c.entry);
  // Both outputs start with wrong values, so a row passes only if the function overwrites host and
  // port even when the entry is absent.
  CString host = "stale";
  WORD port = 1;
  CFileInfoFetcher::GetLoginServer(host, port);
  EXPECT_EQ(std::string(host), c.host);
  EXPECT_EQ(port, c.port);
}

// Taken from the fetcher, so the rows without a usable host follow the built-in one.
const std::string kDefault = CFileInfoFetcher::GetDefaultLoginHost();

// The port text lies between the first colon and the next: "login.x:80:x" gives 80, while
// "login.x::80" has nothing there and falls back to 9070. Text without leading digits is not a
// fallback: "abc" gives port 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, LoginServer,
    ::testing::Values(ServerCase{"Absent", nullptr, kDefault, 9070}, ServerCase{"Empty", "", kDefault, 9070},
                      ServerCase{"Blanks", "  \t ", kDefault, 9070}, ServerCase{"HostOnly", " login.x ", "login.x", 9070},
                      ServerCase{"HostAndPort", "login.x:80", "login.x", 80},
                      ServerCase{"Port9081BecomesTheLoginPort", "login.x:9081", "login.x", 9080},
                      ServerCase{"Port9071BecomesTheLoginPort", "login.x:9071", "login.x", 9070},
                      ServerCase{"Port9080Stays", "login.x:9080", "login.x", 9080},
                      ServerCase{"SecondColonEndsThePort", "login.x:80:x", "login.x", 80},
                      ServerCase{"NothingAfterTheColon", "login.x:", "login.x", 9070},
                      ServerCase{"ColonAfterTheColon", "login.x::80", "login.x", 9070},
                      ServerCase{"ColonFirstIsPartOfTheHost", ":80", ":80", 9070},
                      ServerCase{"LettersReadAsZero", "login.x:abc", "login.x", 0},
                      ServerCase{"BlankBeforeTheColonIsTrimmed", "login.x :81", "login.x", 81},
                      ServerCase{"LeadingDigitsOnly", "login.x:82abc", "login.x", 82}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.name; });

}  // namespace
