// CMxOnlineSocket and the handling of its events: the state of the login exchange and the
// file-information URL of reply 36.
#include "net/mx_online_socket.h"

#include <cstring>
#include <string_view>

#include "app/process_globals.h"
#include "net/version_notify_obj.h"
#include "platform/base/crt.h"

LONG g_loginState = 0;
BOOL g_loginError = FALSE;
LONG g_loginResult = 0;

namespace {

constexpr int kLoginTimeoutSeconds = 600;
constexpr int kLoginParseCount = 10;

// Reply results of the login server.
constexpr int kReplyUrl = 1;
constexpr int kReplyUpdated = -3;
constexpr int kReplyNoService = -1;
constexpr int kReplyMaintenance = -100;
constexpr int kReplyBusy = -98;

// The highest number that may stand before the ">" of the reply text.
constexpr int kMostReplyNumber = 4;

}  // namespace

int CMxOnlineSocket::GetTimeout() { return kLoginTimeoutSeconds; }
int CMxOnlineSocket::GetParseCount() { return kLoginParseCount; }

void CMxOnlineSocket::OnEvent(int kind, int messageId, int reserved, int code, void* data) {
  OnLoginSocketEvent(kind, messageId, reserved, code, data);
}

void OnLoginSocketEvent(int kind, int messageId, int reserved, int code, void* data) {
  switch (kind) {
    case CAllFilesCheckerSocket::eventConnected:
      g_loginState = LOGIN_STATE_CONNECTED;
      break;
    case CAllFilesCheckerSocket::eventConnectFailed:
      g_loginState = LOGIN_STATE_CONNECT_FAILED;
      break;
    case CAllFilesCheckerSocket::eventClosed:
      // The close the program asks for itself has close code 0.
      if (code != 0) g_loginError = TRUE;
      break;
    case CAllFilesCheckerSocket::eventFailure:
      g_loginError = TRUE;
      break;
    case CAllFilesCheckerSocket::eventReply:
      OnLoginSocketReply(kind, messageId, reserved, code, data);
      break;
    default:
      break;
  }
}

void OnLoginSocketReply(int, int messageId, int, int code, void* data) {
  if (messageId != CAllFilesCheckerSocket::msgFileInfoReply || data == nullptr) return;
  const auto* reply = static_cast<const CVersionNotifyObj*>(data);
  switch (code) {
    case kReplyMaintenance:
    case kReplyBusy:
      // Differing numbers leave the fetch waiting for a further reply.
      if (reply->m_dwThird != reply->m_dwFourth) return;
      SetLoginResult(code == kReplyMaintenance ? LOGIN_RESULT_MAINTENANCE : LOGIN_RESULT_BUSY);
      break;
    case kReplyUpdated:
      SetLoginResult(LOGIN_RESULT_UPDATED);
      break;
    case kReplyNoService:
      SetLoginResult(LOGIN_RESULT_NO_SERVICE);
      break;
    case kReplyUrl:
      SetLoginResult(ParseFileInfoReply(reply->GetBytes(), reply->GetBytesSize()) ? LOGIN_RESULT_URL
                                                                                  : LOGIN_RESULT_UNUSABLE);
      break;
    default:
      SetLoginResult(LOGIN_RESULT_UNUSABLE);
      break;
  }
}

void SetLoginResult(LONG value) {
  if (value >= LOGIN_RESULT_URL && value <= LOGIN_RESULT_UNUSABLE) g_loginResult = value;
}

BOOL ParseFileInfoReply(const BYTE* bytes, INT_PTR count) {
  const char* text = reinterpret_cast<const char*>(bytes);
  size_t length = bytes == nullptr || count <= 0 ? 0 : static_cast<size_t>(count);
  if (const void* zero = length == 0 ? nullptr : std::memchr(text, '\0', length))
    length = static_cast<size_t>(static_cast<const char*>(zero) - text);

  const void* mark = length == 0 ? nullptr : std::memchr(text, '>', length);
  if (mark == nullptr) {
    g_strFileInfoUrl = CString(std::string_view(text, length));
    return TRUE;
  }
  const size_t split = static_cast<size_t>(static_cast<const char*>(mark) - text);
  // The number reads as atoi reads it; a text without leading digits reads as 0.
  if (crt_atoi(CString(std::string_view(text, split))) > kMostReplyNumber) return FALSE;
  g_strFileInfoUrl = CString(std::string_view(text + split + 1, length - split - 1));
  return TRUE;
}
