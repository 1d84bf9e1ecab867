// Reading a body: reads return what has arrived, every way a body can end and the length rules
// (the connection's life between requests: http_keepalive_test.cpp).
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <future>
#include <memory>

#include "http_peers.h"
#include "platform/test/clock.h"
#include "platform/test/reset.h"

namespace {

using httptest::Fetch;
using httptest::Origin;
using httptest::Outcome;
using httptest::Pattern;

// Bodies of known content are fetched from the origin and compared with Pattern, so a lost,
// repeated or misplaced byte shows. Most tests go through Fetch, which turns an exception into a
// number in the Outcome; those that hold the CHttpFile themselves have to catch and Delete it. Two
// tables run on the same fixture, one for the ways a body can end and one for Content-Length
// values. The platform's test state is reset after each test, so a clock frozen by one does not
// stop the next.
class HttpRead : public httptest::OriginTest {
 protected:
  void TearDown() override { plat::test::Reset(); }
};

TEST_F(HttpRead, BodySentAByteAWriteComesBackWhole) {
  // The temporary connection lives until the end of this statement, so it outlasts the whole
  // fetch. How many reads it takes depends on timing, so only the last one is checked.
  Outcome outcome = Fetch(*Connect(), "/bytes/5000?bytewise");
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.reads.back(), 0u);
  EXPECT_EQ(outcome.body, Pattern(5000));
}

TEST_F(HttpRead, ReadsNeverGiveMoreThanAskedAndZeroOnlyAtTheEnd) {
  // At most 10000 bytes a read means at least three reads with data for 25000 bytes, and then the
  // closing 0.
  Outcome outcome = Fetch(*Connect(), "/bytes/25000?writes=7&gap=5", 10000);
  // The check must come first and end the test, because back() on an empty vector is undefined.
  ASSERT_FALSE(outcome.reads.empty());
  EXPECT_EQ(outcome.reads.back(), 0u);
  // The last entry, the closing 0, is left out. Writing i + 1 < size() avoids size() - 1, which
  // would wrap round on an empty vector.
  for (std::size_t i = 0; i + 1 < outcome.reads.size(); ++i) {
    EXPECT_GT(outcome.reads[i], 0u) << i;
    EXPECT_LE(outcome.reads[i], 10000u) << i;
  }
  EXPECT_EQ(outcome.body, Pattern(25000));
}

// A read returns the bytes that have come as soon as there are any: with the clock frozen no
// time-out can end the wait, so only the arrived bytes can.
TEST_F(HttpRead, AReadReturnsWhatHasArrivedWithoutWaitingForMore) {
  plat::test::UseClock(plat::ClockMode::Frozen);
  std::unique_ptr<CHttpConnection> connection = Connect();
  // The test relies on the origin holding back after 400 of the 5000 bytes, so the read of 102400
  // below can be neither filled nor ended by the body's end.
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/bytes/5000?stall=400"));
  ASSERT_TRUE(file->SendRequest());
  std::string buffer(102400, '\0');
  // The read runs on its own thread because it could block for good while the clock stands still.
  // The lambda uses file and buffer by reference; both stay valid because read.get() below waits
  // for the thread.
  auto read = std::async(std::launch::async, [&] {
    try {
      return file->Read(buffer.data(), static_cast<UINT>(buffer.size()));
    } catch (CInternetException* e) {
      // A failed read is turned into 0, which the check for more than 0 bytes then reports, and
      // the exception is released on the thread that caught it.
      e->Delete();
      return UINT(0);
    }
  });
  // The 10 seconds are real time, not the frozen clock's. The result is kept before the clock is
  // moved, so a read that ends only through Advance still fails the test.
  const bool returned = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) plat::test::Advance(120000);  // lets a read that still waits end, so the test can
  const UINT got = read.get();
  EXPECT_TRUE(returned);
  EXPECT_GT(got, 0u);
  EXPECT_LE(got, 400u);
  // Any count from 1 to 400 is right, so the comparison covers just the bytes that came.
  EXPECT_EQ(buffer.substr(0, got), Pattern(5000).substr(0, got));
}

// size is the body's true length; length is what QueryInfo reports, and is empty when the response
// has no Content-Length.
struct EndingCase {
  const char* name;
  const char* object;
  std::size_t size;
  std::optional<DWORD> length;
};

// googletest finds this overload through the type's namespace, and without it would print the
// struct as raw bytes. Streaming a null char pointer is undefined, hence the check.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : "(null)"); }

// WithParamInterface only adds the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from HttpRead.
class HttpBodyEnding : public HttpRead, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(HttpBodyEnding, DeliversTheWholeBody) {
  const EndingCase& c = GetParam();
  // Reads of 4096 do not divide the bodies evenly: 70000 bytes need at least 18 reads, the last of
  // them short.
  Outcome outcome = Fetch(*Connect(), c.object, 4096);
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.status, 200u);
  EXPECT_EQ(outcome.length, c.length);
  EXPECT_EQ(outcome.body, Pattern(c.size));
}

// The function at the end supplies the last part of each test's name, so the names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpBodyEnding,
    ::testing::Values(EndingCase{"ByLength", "/bytes/70000", 70000, 70000u},
                      EndingCase{"Chunked", "/bytes/70000?chunked", 70000, std::nullopt},
                      EndingCase{"ByClosing", "/bytes/70000?close", 70000, std::nullopt},
                      EndingCase{"Empty", "/bytes/0", 0, 0u},
                      // More than the early-body buffer, read in small reads: the transfer pauses
                      // and resumes without losing or repeating a byte.
                      EndingCase{"LargerThanTheBuffer", "/bytes/1500000", 1500000, 1500000u}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

struct LengthCase {
  const char* name;
  const char* value;  // percent-encoded into the object
  std::optional<DWORD> length;
  // A length that is not a number leaves the body's end unknown: the response is refused.
  DWORD sendError = 0;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << (c.name != nullptr ? c.name : "(null)"); }

class HttpContentLength : public HttpRead, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(HttpContentLength, FollowsTheQueryRules) {
  const LengthCase& c = GetParam();
  std::unique_ptr<CHttpConnection> connection = Connect();
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET,
                                                          (std::string("/length/") + c.value).c_str()));
  // A refused response leaves nothing to query, so such a case ends here once the error number is
  // checked.
  if (c.sendError != 0) {
    try {
      file->SendRequest();
      ADD_FAILURE() << "the response was accepted";
    } catch (CInternetException* e) {
      EXPECT_EQ(e->m_dwError, c.sendError);
      e->Delete();
    }
    return;
  }
  ASSERT_TRUE(file->SendRequest());
  // An arbitrary start value, so that a query that reports success without writing the length is
  // noticed.
  DWORD length = 12345678;
  BOOL known = file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length);
  EXPECT_EQ(known == TRUE, c.length.has_value());
  if (c.length) {
    EXPECT_EQ(length, *c.length);
  } else {
    EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  }
}

// Values above 32 bits are reported as 0xFFFFFFFF, so 4294967296 and the 30-digit number look the
// same as a true 4294967295. "3abc" passes the send but gives the query no number, while "abc",
// "-3" and an empty value already fail the send.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpContentLength,
    ::testing::Values(LengthCase{"Number", "3", 3u}, LengthCase{"Largest32Bit", "4294967295", 0xFFFFFFFFu},
                      LengthCase{"TwoTo32", "4294967296", 0xFFFFFFFFu},
                      LengthCase{"Beyond64Bits", "123456789012345678901234567890", 0xFFFFFFFFu},
                      LengthCase{"DigitsThenText", "3abc", std::nullopt},
                      LengthCase{"NotANumber", "abc", std::nullopt, ERROR_HTTP_INVALID_SERVER_RESPONSE},
                      LengthCase{"Negative", "-3", std::nullopt, ERROR_HTTP_INVALID_SERVER_RESPONSE},
                      LengthCase{"Empty", "", std::nullopt, ERROR_HTTP_INVALID_SERVER_RESPONSE}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST_F(HttpRead, MissingContentLengthIsHeaderNotFound) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/bytes/10?chunked"));
  file->SendRequest();
  // The failed length query must not harm the response: the status query after it still succeeds.
  DWORD length = 0;
  EXPECT_FALSE(file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, length));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);
  DWORD status = 0;
  EXPECT_TRUE(file->QueryInfoStatusCode(status));
  EXPECT_EQ(status, 200u);
}

TEST_F(HttpRead, StatusOutsideSuccessIsAnAnswerNotAFailure) {
  Outcome outcome = Fetch(*Connect(), "/status/404");
  EXPECT_EQ(outcome.error, 0u);
  EXPECT_EQ(outcome.status, 404u);
  EXPECT_EQ(outcome.body, "status");
}

TEST_F(HttpRead, SendingAgainIsANewExchange) {
  std::unique_ptr<CHttpConnection> connection = Connect();
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/tag/again"));
  char buffer[16];
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(file->SendRequest());
    EXPECT_EQ(file->Read(buffer, sizeof buffer), 5u);
    // Read adds no terminator that could be relied on, so the string is built from the count, the
    // 5 bytes of "again".
    EXPECT_EQ(std::string(buffer, 5), "again");
    // The count is 1 after the first round and 2 after the second, so the second answer came from
    // the server and not from what the first had left.
    EXPECT_EQ(origin_.Connections(), round);
  }
}

}  // namespace
