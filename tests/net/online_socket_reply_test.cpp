// How CMxOnlineSocket's handler turns the login events and reply 36 into the state of the exchange
// and the file-information URL.
#include <gtest/gtest.h>

#include <string>

#include "app/process_globals.h"
#include "net/mx_online_socket.h"
#include "net/version_notify_obj.h"

namespace {

constexpr LONG kUntouched = 99;

class OnlineSocketReply : public ::testing::Test {
 protected:
  void SetUp() override {
    g_loginState = kUntouched;
    g_loginError = FALSE;
    g_loginResult = LOGIN_RESULT_WAITING;
    g_strFileInfoUrl = "before";
  }
  void TearDown() override { g_strFileInfoUrl.Empty(); }

  // Reply 36 through the socket's event operation, as the parser raises it.
  void Reply(int result, const std::string& bytes, DWORD third = 0, DWORD fourth = 0, int messageId = 36) {
    CVersionNotifyObj reply;
    reply.m_dwThird = third;
    reply.m_dwFourth = fourth;
    reply.m_bytes.SetSize(static_cast<INT_PTR>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) reply.m_bytes[static_cast<INT_PTR>(i)] = static_cast<BYTE>(bytes[i]);
    socket_.OnEvent(CAllFilesCheckerSocket::eventReply, messageId, 0, result, &reply);
  }

  CMxOnlineSocket socket_;
};

struct TextCase {
  const char* name;
  std::string text;
  BOOL accepted;
  const char* url;  // g_strFileInfoUrl afterwards
};

class ReplyText : public OnlineSocketReply, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ReplyText, GivesTheUrlOrRefusesTheNumber) {
  const TextCase& c = GetParam();
  EXPECT_EQ(ParseFileInfoReply(reinterpret_cast<const BYTE*>(c.text.data()), static_cast<INT_PTR>(c.text.size())),
            c.accepted);
  EXPECT_STREQ(g_strFileInfoUrl, c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyText,
    ::testing::Values(TextCase{"NumberFour", "4>abc", TRUE, "abc"}, TextCase{"NumberFive", "5>abc", FALSE, "before"},
                      TextCase{"NegativeNumber", "-1>abc", TRUE, "abc"},
                      TextCase{"NoDigitsReadAsZero", "x>abc", TRUE, "abc"},
                      TextCase{"BlanksAndSign", " \t+3>abc", TRUE, "abc"},
                      TextCase{"HugeNumberIsAboveFour", "99999999999999999999>abc", FALSE, "before"},
                      TextCase{"OnlyTheFirstMarkSplits", "a>b>c", TRUE, "b>c"},
                      TextCase{"NothingBeforeTheMark", ">http://h/f", TRUE, "http://h/f"},
                      TextCase{"NothingAfterTheMark", "2>", TRUE, ""},
                      TextCase{"WithoutMarkTheWholeText", "http://h:80/f.bin", TRUE, "http://h:80/f.bin"},
                      TextCase{"EmptyField", "", TRUE, ""},
                      TextCase{"ZeroByteEndsTheText", std::string("3>u\0>9>v", 8), TRUE, "u"},
                      TextCase{"MarkAfterTheZeroByteIsNotSeen", std::string("9\0>v", 4), TRUE, "9"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

struct ReplyCase {
  const char* name;
  int result;
  std::string bytes;
  DWORD third, fourth;
  int messageId;
  LONG loginResult;
  const char* url;
};

class ReplyResult : public OnlineSocketReply, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyResult, BecomesTheLoginResult) {
  const ReplyCase& c = GetParam();
  Reply(c.result, c.bytes, c.third, c.fourth, c.messageId);
  EXPECT_EQ(g_loginResult, c.loginResult);
  EXPECT_STREQ(g_strFileInfoUrl, c.url);
  EXPECT_EQ(g_loginState, kUntouched);
  EXPECT_FALSE(g_loginError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyResult,
    ::testing::Values(
        ReplyCase{"UrlGiven", 1, "1>http://h/i", 0, 0, 36, LOGIN_RESULT_URL, "http://h/i"},
        ReplyCase{"NumberAboveFour", 1, "5>http://h/i", 0, 0, 36, LOGIN_RESULT_UNUSABLE, "before"},
        ReplyCase{"EmptyFieldIsAnEmptyUrl", 1, "", 0, 0, 36, LOGIN_RESULT_URL, ""},
        ReplyCase{"FilesUpdated", -3, "1>x", 0, 0, 36, LOGIN_RESULT_UPDATED, "before"},
        ReplyCase{"NoService", -1, "", 0, 0, 36, LOGIN_RESULT_NO_SERVICE, "before"},
        ReplyCase{"MaintenanceWithEqualNumbers", -100, "", 7, 7, 36, LOGIN_RESULT_MAINTENANCE, "before"},
        ReplyCase{"MaintenanceWithDifferingNumbersWaits", -100, "", 1, 2, 36, LOGIN_RESULT_WAITING, "before"},
        ReplyCase{"BusyWithEqualNumbers", -98, "", 0, 0, 36, LOGIN_RESULT_BUSY, "before"},
        ReplyCase{"BusyWithDifferingNumbersWaits", -98, "", 3, 0, 36, LOGIN_RESULT_WAITING, "before"},
        ReplyCase{"ResultZero", 0, "1>x", 0, 0, 36, LOGIN_RESULT_UNUSABLE, "before"},
        ReplyCase{"ResultTwo", 2, "1>x", 0, 0, 36, LOGIN_RESULT_UNUSABLE, "before"},
        ReplyCase{"ResultMinusTwo", -2, "", 0, 0, 36, LOGIN_RESULT_UNUSABLE, "before"},
        ReplyCase{"OtherMessageChangesNothing", 1, "1>x", 0, 0, 26, LOGIN_RESULT_WAITING, "before"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST_F(OnlineSocketReply, ASecondReplyOverwritesTheResultAndTheUrl) {
  Reply(1, "http://first/");
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_URL);
  Reply(-3, "http://ignored/");
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_UPDATED);
  EXPECT_STREQ(g_strFileInfoUrl, "http://first/");
  Reply(1, "4>http://second/");
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_URL);
  EXPECT_STREQ(g_strFileInfoUrl, "http://second/");
}

TEST_F(OnlineSocketReply, EventsSetTheStateAndTheError) {
  socket_.OnEvent(CAllFilesCheckerSocket::eventConnected, 0, 0, 0, nullptr);
  EXPECT_EQ(g_loginState, LOGIN_STATE_CONNECTED);
  socket_.OnEvent(CAllFilesCheckerSocket::eventConnectFailed, 0, 0, -1, nullptr);
  EXPECT_EQ(g_loginState, LOGIN_STATE_CONNECT_FAILED);

  // The close the program asks for itself has close code 0.
  socket_.OnEvent(CAllFilesCheckerSocket::eventClosed, 0, 0, 0, nullptr);
  EXPECT_FALSE(g_loginError);
  socket_.OnEvent(CAllFilesCheckerSocket::eventClosed, 0, 0, 4 + 3 * 65536, nullptr);
  EXPECT_TRUE(g_loginError);
  g_loginError = FALSE;
  socket_.OnEvent(CAllFilesCheckerSocket::eventFailure, 0, 0, 0, nullptr);
  EXPECT_TRUE(g_loginError);

  g_loginError = FALSE;
  socket_.OnEvent(5, 36, 0, 1, nullptr);
  socket_.OnEvent(-1, 0, 0, 2, nullptr);
  EXPECT_EQ(g_loginState, LOGIN_STATE_CONNECT_FAILED);
  EXPECT_FALSE(g_loginError);
  EXPECT_EQ(g_loginResult, LOGIN_RESULT_WAITING);
}

TEST_F(OnlineSocketReply, OnlyFinalResultsAreStored) {
  for (LONG value : {2, 3, 4, 5, 6, 7}) {
    SetLoginResult(value);
    EXPECT_EQ(g_loginResult, value);
  }
  for (LONG value : {0, 1, 8, -1, 100}) {
    SetLoginResult(value);
    EXPECT_EQ(g_loginResult, 7) << value;
  }
}

}  // namespace
