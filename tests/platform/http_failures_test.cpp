// Failures and their numbers: each is one attempt on one connection, reported as the listed
// CInternetException number (and last error), at the send or at the read.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>

#include "http_peers.h"

namespace {

using httptest::Fetch;
using httptest::Origin;
using httptest::Outcome;
using httptest::Pattern;

// Makes HTTP requests fail in set ways and checks the reported number and the stage of the
// failure. The first table lets a local Origin misbehave according to the requested path; the
// second never reaches a working server, because of a closed port, a name that cannot be resolved
// or an empty server. Both go through Fetch, which turns the exception into an Outcome. The last
// test drives the request handle itself, since it has to send the same one several times.
enum class At { Send, Read };

struct FailureCase {
  const char* name;
  const char* object;
  DWORD error;
  At at;
  std::string bodyBefore;  // what Read delivered before the failure
};

// gtest uses this to show a parameter by its name. The null check is needed because streaming a
// null char pointer is undefined.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : "(null)"); }

class HttpFailures : public ::testing::TestWithParam<FailureCase> {
 protected:
  httptest::EnvGuard env_;
  Origin origin_;
};

TEST_P(HttpFailures, IsOneAttemptWithItsNumber) {
  const FailureCase& c = GetParam();
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin_.port()));
  // The hook runs after the request is opened and before it is sent. The 200 ms limit lets the
  // stalling rows end quickly.
  Outcome outcome = Fetch(*connection, c.object, 102400, [](CHttpFile& file) {
    file.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 200);
  });
  EXPECT_EQ(outcome.error, c.error);
  // Fetch has deleted the exception and closed the file by now, so the last error has to outlive
  // both.
  EXPECT_EQ(GetLastError(), c.error);
  EXPECT_EQ(outcome.failedAtSend, c.at == At::Send);
  // Fetch appends a block only once Read has returned. For the row with short=100, Read must
  // therefore hand over the 100 bytes as a success and fail on a later call, although the buffer
  // had room for 102400.
  EXPECT_EQ(outcome.body, c.bodyBefore);
  // A second connection would show a hidden retry.
  EXPECT_EQ(origin_.Connections(), 1);
}

// The row with cutchunk delivers all 5000 bytes and still has to fail: without the last chunk,
// nothing tells the client that the body is complete.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpFailures,
    ::testing::Values(FailureCase{"CloseWithoutAnswer", "/silent", ERROR_HTTP_INVALID_SERVER_RESPONSE, At::Send, ""},
                      FailureCase{"AnswerThatIsNotHttp", "/garbage", ERROR_HTTP_INVALID_SERVER_RESPONSE, At::Send, ""},
                      FailureCase{"ResetAfterRequest", "/reset", ERROR_INTERNET_CONNECTION_RESET, At::Send, ""},
                      FailureCase{"StallBeforeHead", "/idle", ERROR_INTERNET_TIMEOUT, At::Send, ""},
                      FailureCase{"StallInsideBody", "/bytes/5000?stall=100", ERROR_INTERNET_TIMEOUT, At::Read, Pattern(100)},
                      FailureCase{"BodyShorterThanLength", "/bytes/5000?short=100", ERROR_INTERNET_CONNECTION_ABORTED, At::Read, Pattern(100)},
                      FailureCase{"ChunkedWithoutLastChunk", "/bytes/5000?cutchunk", ERROR_INTERNET_CONNECTION_ABORTED, At::Read, Pattern(5000)}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A null proxy means none is passed to the session. The word "closed" stands for a local proxy
// address whose port is filled in by the test.
struct UnreachableCase {
  const char* name;
  const char* server;
  DWORD access;
  const char* proxy;
  DWORD error;
};

void PrintTo(const UnreachableCase& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : "(null)"); }

class HttpUnreachable : public ::testing::TestWithParam<UnreachableCase> {};

// Names under .invalid are refused locally, so these run without any name server.
TEST_P(HttpUnreachable, FailsAtSendWithItsNumber) {
  const UnreachableCase& c = GetParam();
  httptest::EnvGuard env;
  INTERNET_PORT closed = httptest::ClosedPort();
  std::string proxy = c.proxy != nullptr ? std::string(c.proxy) : std::string();
  if (proxy == "closed") proxy = "127.0.0.1:" + std::to_string(closed);
  CInternetSession session("t", 1, c.access, proxy.empty() ? nullptr : proxy.c_str());
  // The server port is closed in each row, so a row with a bad name must fail on the name, before
  // a connection is tried.
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(c.server, closed));
  Outcome outcome = Fetch(*connection, "/x");
  EXPECT_EQ(outcome.error, c.error);
  EXPECT_TRUE(outcome.failedAtSend);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HttpUnreachable,
    ::testing::Values(
        UnreachableCase{"ClosedPort", "127.0.0.1", INTERNET_OPEN_TYPE_DIRECT, nullptr, ERROR_INTERNET_CANNOT_CONNECT},
        UnreachableCase{"InvalidName", "files.example.invalid", INTERNET_OPEN_TYPE_DIRECT, nullptr,
                        ERROR_INTERNET_NAME_NOT_RESOLVED},
        UnreachableCase{"InvalidNameWithTrailingDot", "INVALID.", INTERNET_OPEN_TYPE_DIRECT, nullptr,
                        ERROR_INTERNET_NAME_NOT_RESOLVED},
        UnreachableCase{"InvalidProxyName", "127.0.0.1", INTERNET_OPEN_TYPE_PROXY, "proxy.invalid:8080",
                        ERROR_INTERNET_NAME_NOT_RESOLVED},
        UnreachableCase{"ClosedProxyPort", "127.0.0.1", INTERNET_OPEN_TYPE_PROXY, "closed", ERROR_INTERNET_CANNOT_CONNECT},
        UnreachableCase{"EmptyServer", "", INTERNET_OPEN_TYPE_DIRECT, nullptr, ERROR_INTERNET_INVALID_URL}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

TEST(HttpFailure, RetriedSendIsAnotherSingleAttempt) {
  httptest::EnvGuard env;
  Origin origin;
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin.port()));
  // Fetch opens a new request each time, so it cannot be used for sending one request again.
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/silent"));
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      file->SendRequest();
      ADD_FAILURE() << "a close without answer was taken for a response";
    } catch (CInternetException* e) {
      EXPECT_EQ(e->m_dwError, ERROR_HTTP_INVALID_SERVER_RESPONSE);
      EXPECT_EQ(e->m_dwContext, 1u);
      // MFC throws exceptions by pointer, and the handler that ends one has to release it with
      // Delete.
      e->Delete();
    }
    // The count grows by exactly one per send: 1, 2, 3. It would run ahead if a send retried by
    // itself, and lag if one failed without connecting.
    EXPECT_EQ(origin.Connections(), attempt);
  }
}

}  // namespace
