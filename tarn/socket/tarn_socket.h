// CTarnSocket: a client socket over the Tarn library with the virtual interface of CFenSocket, in
// the same slot order. It starts and stops the library, connects one connection through one
// context, sends whole records and turns the library's callbacks into virtual calls.
#pragma once

#include "net/fen_socket.h"
#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/types.h"
#include "tarn/lib/tarn.h"

struct TarnSocketProtocol {
  tarn_context* context;   // null until the first successful connect; reused by later connects
  tarn_handle connection;  // the null handle until a connect succeeds
  UINT recordKind;         // the parse mode, which frames both directions
  UINT headerLength;       // the send mode's header length, used only to judge a send
  UINT libraryRun;         // the library start the context belongs to; one of an earlier start is gone
};

// TRUE between a successful StartLibrary and StopLibrary.
extern BOOL g_tarnStarted;
// 0 at the start of each Connect, the error of a failed connect afterwards.
extern LONG g_tarnLastError;
// Counts the successful starts of the library, so that a socket knows a context of an earlier one.
extern UINT g_tarnLibraryRun;

class CTarnSocket : public CObject {
  DECLARE_DYNAMIC(CTarnSocket)

 public:
  CTarnSocket();
  ~CTarnSocket() override;

  virtual BOOL Initialize(int sendMode, int parseMode);
  virtual void Close();
  virtual void Poll(int count);
  virtual void CheckConnect();
  virtual LPCSTR GetHost();
  virtual WORD GetPort();
  virtual int GetTimeout();
  virtual int GetRecvBufferSize();
  virtual int GetSendBufferSize();
  virtual DWORD GetCipherFlags();
  virtual int GetKeyLength();
  virtual int GetParseCount();
  virtual void OnConnecting();
  virtual BOOL Send(const void* data, int length);
  virtual void OnConnectEvent(int code);
  virtual void OnFailureEvent(int value);
  virtual int GetConnectedCode();
  virtual int GetConnectFailedCode();
  virtual LONG OnReceive(const BYTE* data, int length);
  virtual void OnClose(DWORD closeCode);

  BOOL Connect();
  BOOL Disconnect();
  void CleanupContext();
  BOOL IsConnected() const;
  // A dotted IPv4 text is taken as it is; any other text is looked up. FALSE when unresolved.
  static BOOL ResolveHost(LPCSTR host, BYTE address[4]);

  // The connection-state operations, as CFenSocket has them.
  BOOL IsConnecting() const { return m_nState == CFenSocket::stateConnecting; }
  void SetConnecting();
  void SetConnected() { m_nState = CFenSocket::stateConnected; }
  void SetClosed() { m_nState = CFenSocket::stateClosed; }
  BOOL IsConnectedState() const { return m_nState == CFenSocket::stateConnected; }
  BOOL IsConnectingOrConnected() const {
    return m_nState == CFenSocket::stateConnecting || m_nState == CFenSocket::stateConnected;
  }
  int GetState() const { return m_nState; }

  static BOOL StartLibrary(int maxConnections);
  static void StopLibrary();
  static BOOL Heartbeat();
  static BOOL IsLibraryStarted();
  static void StoreLastError();

  static int32_t OnRecordCallback(uint32_t second, uint32_t serialIndex, uint8_t* data, uint32_t length);
  static int32_t OnCloseCallback(uint32_t second, uint32_t serialIndex, int32_t reason);
  // The close code of a library close reason (all bits set for a reason without one).
  static DWORD CloseCodeOf(int reason);

  // Operations that nothing in the program calls.
  BOOL IsSendDone();
  BOOL GetLocalAddress(CString& address, WORD& port);
  BOOL GetRemoteAddress(CString& address, WORD& port);
  BOOL SendWithMode(const void* data, int length, int mode);
  BOOL SetParseMode(int mode);
  void RestoreParser();

 protected:
  BOOL SendRecord(const void* data, int length, UINT headerLength);
  // The socket's context while it lives; one left from before a library stop is forgotten.
  tarn_context* LiveContext();
  void DestroyContext();

  TarnSocketProtocol* m_pProtocol;
  int m_nState;
};
