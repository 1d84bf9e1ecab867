// The session, connection and request objects themselves: what they refuse, their handles and
// their state before and after a request.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "http_peers.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"

namespace {

// The objects' limits are tried by running an action that should be refused and comparing the
// number of the CInternetException it throws, with 0 standing for no exception. This helper
// releases that exception and lets any other type pass through, so an unexpected one fails the
// test. Calls that report through FALSE and GetLastError are checked directly instead. The later
// tests follow a request through opening, sending and closing, where a closed object still exists
// but has a null handle and refuses work by throwing.
DWORD InternetErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (CInternetException* e) {
    DWORD error = e->m_dwError;
    e->Delete();
    return error;
  }
  return 0;
}

TEST(HttpSession, RefusesWhatItDoesNotSupport) {
  EXPECT_EQ(InternetErrorOf([] { CInternetSession("t", 1, 2); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(InternetErrorOf([] { CInternetSession("t", 1, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0x10000000); }),
            ERROR_INVALID_PARAMETER);
  // The proxy text itself is well formed here; it is the bypass list that is refused.
  EXPECT_EQ(InternetErrorOf([] { CInternetSession("t", 1, INTERNET_OPEN_TYPE_PROXY, "p:1", "<local>"); }),
            ERROR_INVALID_PARAMETER);
  // A missing proxy text gives the same error as a malformed one, not the invalid parameter of the
  // cases above.
  EXPECT_EQ(InternetErrorOf([] { CInternetSession("t", 1, INTERNET_OPEN_TYPE_PROXY, nullptr); }),
            ERROR_INTERNET_INVALID_URL);

  // From here on failures come back as FALSE with a last error, not as exceptions.
  CInternetSession session("t", 7, INTERNET_OPEN_TYPE_DIRECT);
  DWORD value = 0;
  EXPECT_FALSE(session.QueryOption(INTERNET_OPTION_PROXY_USERNAME, value));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
  EXPECT_FALSE(session.SetOption(99, 1));
  // The option exists but takes a number, so the text form is refused as an invalid option.
  EXPECT_FALSE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, "text"));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
  // Zero is an accepted value for the connect time-out.
  EXPECT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 0));
}

TEST(HttpSession, OpenRequestAcceptsOnlyAPlainGet) {
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  // No server is needed on port 1, because opening a request sends nothing.
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", 1));
  LPCSTR accept[] = {"*/*", nullptr};
  // Every entry departs from the accepted form in one argument only, so a refusal can be traced to
  // it: verb, referer, accept list, version or flag.
  const std::function<CHttpFile*()> refused[] = {
      [&] { return connection->OpenRequest("POST", "/x"); },
      [&] { return connection->OpenRequest(CHttpConnection::HTTP_VERB_HEAD, "/x"); },
      [&] { return connection->OpenRequest("GET", "/x", "http://referer/"); },
      [&] { return connection->OpenRequest("GET", "/x", nullptr, 1, accept); },
      [&] { return connection->OpenRequest("GET", "/x", nullptr, 1, nullptr, "HTTP/1.0"); },
      [&] { return connection->OpenRequest("GET", "/x", nullptr, 1, nullptr, nullptr, 0x00000100); },
  };
  for (const auto& open : refused) {
    // Should a request be opened after all, delete frees it and the helper returns 0, so the check
    // fails without a leak.
    EXPECT_EQ(InternetErrorOf([&] { delete open(); }), ERROR_INVALID_PARAMETER);
  }
  // A null verb counts as GET, and HTTP/1.1 and these two flags are accepted. The 5 is the
  // caller's context value, handed back by GetContext.
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(nullptr, "/x", nullptr, 5, nullptr, "HTTP/1.1",
                                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE));
  EXPECT_NE(static_cast<HINTERNET>(*file), nullptr);
  EXPECT_EQ(file->GetContext(), 5u);
}

TEST(HttpSession, RequestKnowsNothingBeforeItIsSentAndIsDeadAfterClose) {
  httptest::EnvGuard env;
  httptest::Origin origin;
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin.port()));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/tag/x", nullptr, 9));
  DWORD status = 0;
  // Before the request is sent a query fails softly, with FALSE and a last error, while Read
  // throws.
  EXPECT_FALSE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  char buffer[8];
  EXPECT_EQ(InternetErrorOf([&] { file->Read(buffer, sizeof buffer); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_EQ(origin.Connections(), 0);  // opening is no traffic

  ASSERT_TRUE(file->SendRequest());
  EXPECT_TRUE(file->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, status));
  EXPECT_EQ(status, 200u);
  EXPECT_FALSE(file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH, status));  // only as a number
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The 12 is the length of the header text with its CR and LF. Extra headers are refused even on
  // a request that could otherwise be sent again.
  EXPECT_EQ(InternetErrorOf([&] { file->SendRequest("X-Extra: 1\r\n", 12); }), ERROR_INVALID_PARAMETER);

  // Close ends the request but not the C++ object, which the unique_ptr still deletes. The calls
  // below therefore run on a live object with a null handle.
  file->Close();
  EXPECT_EQ(static_cast<HINTERNET>(*file), nullptr);
  EXPECT_EQ(InternetErrorOf([&] { file->Read(buffer, sizeof buffer); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_EQ(InternetErrorOf([&] { file->SendRequest(); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
}

TEST(HttpSession, ClosedSessionAndConnectionOpenNothingButKeepWhatTheyOpened) {
  httptest::EnvGuard env;
  httptest::Origin origin;
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", origin.port()));
  // The request has to be opened before the two Close calls, since neither object opens anything
  // afterwards.
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/tag/kept"));
  session.Close();
  connection->Close();
  EXPECT_EQ(static_cast<HINTERNET>(session), nullptr);
  EXPECT_EQ(static_cast<HINTERNET>(*connection), nullptr);
  EXPECT_EQ(InternetErrorOf([&] { delete session.GetHttpConnection("127.0.0.1"); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_EQ(InternetErrorOf([&] { delete connection->OpenRequest("GET", "/x"); }), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // Nothing has been sent until now, so the request makes its whole exchange with its session and
  // connection already closed. The 4 bytes are "kept".
  ASSERT_TRUE(file->SendRequest());
  char buffer[8];
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 4u);
}

TEST(HttpSession, ObjectsComeFromTheFrameworksAllocation) {
  CInternetSession session("t", 1, INTERNET_OPEN_TYPE_DIRECT);
  // The session is made before the fault is set, so the failing allocation is the connection's.
  // The first Reset clears earlier faults.
  plat::test::Reset();
  plat::test::Fail("new");
  try {
    delete session.GetHttpConnection("127.0.0.1");
    ADD_FAILURE() << "no memory exception";
  } catch (CMemoryException* e) {
    // CMemoryException is not a CInternetException, so the helper above would not catch it.
    e->Delete();
  }
  // Both outcomes of the try block reach this line, because ADD_FAILURE does not return; the fault
  // must not last into later allocations.
  plat::test::Reset();
  EXPECT_TRUE(RUNTIME_CLASS(CHttpFile)->IsDerivedFrom(RUNTIME_CLASS(CInternetFile)));
  EXPECT_TRUE(session.IsKindOf(RUNTIME_CLASS(CInternetSession)));
}

}  // namespace
