// CAllFilesCheckerSocket: the login conversation over CFenSocket. It sends request 23 (where does
// the current file information lie), parses reply 36 into a CVersionNotifyObj and reports every
// event through OnEvent, which a subclass implements.
#pragma once

#include "net/fen_socket.h"
#include "net/version_notify_obj.h"
#include "platform/base/containers.h"
#include "platform/base/cstring.h"

class CAllFilesCheckerSocket : public CFenSocket {
 public:
  // Message ids.
  enum : BYTE { msgFileRequest = 23, msgFileRequestFlagged = 26, msgPing = 29, msgFileInfoReply = 36 };
  // Kinds of the events handed to OnEvent.
  enum : int { eventConnected = 0, eventConnectFailed = 1, eventClosed = 2, eventFailure = 3, eventReply = 4 };
  static constexpr int kRequestSize = 512;
  static constexpr int kMaxReplyBytes = 8192;
  static constexpr int kMaxReplyText = 256;

  CAllFilesCheckerSocket();
  ~CAllFilesCheckerSocket() override;

  void Close() override;
  LPCSTR GetHost() override;
  WORD GetPort() override;
  int GetTimeout() override;
  int GetRecvBufferSize() override;
  int GetSendBufferSize() override;
  DWORD GetCipherFlags() override;
  int GetKeyLength() override;
  BOOL Send(const void* data, int length) override;
  void OnConnectEvent(int code) override;
  void OnFailureEvent(int value) override;
  LONG OnReceive(const BYTE* data, int length) override;
  void OnClose(DWORD closeCode) override;

  virtual BOOL Start();
  // kind: see the event kinds; for a reply, messageId is 36, code the reply's result and data the
  // CVersionNotifyObj, valid during the call only.
  virtual void OnEvent(int kind, int messageId, int reserved, int code, void* data) = 0;
  virtual void OnConnectResult(int code);
  virtual void OnClosed(DWORD closeCode);
  virtual void OnFailure(int value, int secondValue);
  virtual LONG OnMessage(const BYTE* data, int length);

  int Connect(LPCSTR host, WORD port);
  BOOL RequestFile(DWORD selector, DWORD item, int flag);
  BOOL SendFileRequest(DWORD selector, const CArray<DWORD, DWORD>& items, int flag);
  LONG OnFileInfoReply(const BYTE* data, int length);
  BOOL SendPing();

 protected:
  CString m_strHost;
  WORD m_nPort;
};
