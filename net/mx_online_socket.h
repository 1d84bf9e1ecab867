// CMxOnlineSocket: the login-server socket of the install page. Every event of the conversation
// goes to one handler that keeps the state of the exchange in the module-wide values below, which
// the file-information fetch reads between its polls; an accepted reply 36 names the
// file-information URL (g_strFileInfoUrl, app/process_globals.h).
#pragma once

#include "net/all_files_checker_socket.h"

// g_loginState
enum LoginState : LONG {
  LOGIN_STATE_CONNECTING = 1,      // set by the fetch before it connects
  LOGIN_STATE_CONNECT_FAILED = 2,
  LOGIN_STATE_CONNECTED = 3,
};

// g_loginResult
enum LoginResult : LONG {
  LOGIN_RESULT_WAITING = 1,      // set by the fetch before it sends the request
  LOGIN_RESULT_URL = 2,          // reply result 1 with a usable text: g_strFileInfoUrl holds the URL
  LOGIN_RESULT_UPDATED = 3,      // reply result -3
  LOGIN_RESULT_NO_SERVICE = 4,   // reply result -1
  LOGIN_RESULT_MAINTENANCE = 5,  // reply result -100
  LOGIN_RESULT_BUSY = 6,         // reply result -98
  LOGIN_RESULT_UNUSABLE = 7,     // any other reply
};

// The values of the exchange; user-interface thread only.
extern LONG g_loginState;
extern BOOL g_loginError;  // a close with a non-zero close code, or a failure event
extern LONG g_loginResult;

class CMxOnlineSocket : public CAllFilesCheckerSocket {
 public:
  int GetTimeout() override;     // seconds without traffic before the library closes
  int GetParseCount() override;  // records parsed per I/O pass
  void OnEvent(int kind, int messageId, int reserved, int code, void* data) override;
};

// The handler of every event of the login socket.
void OnLoginSocketEvent(int kind, int messageId, int reserved, int code, void* data);
// Event 4: reply 36 becomes a login result (data: the CVersionNotifyObj).
void OnLoginSocketReply(int kind, int messageId, int reserved, int code, void* data);
// Stores the value when it is a final login result (2 to 7); any other value changes nothing.
void SetLoginResult(LONG value);
// Takes the URL out of the reply's byte field ("N>URL" with N at most 4, or the URL alone).
BOOL ParseFileInfoReply(const BYTE* bytes, INT_PTR count);
