// CFenSocket: the installer's client socket over the fen library. It owns one connection, starts
// the library, connects, sends whole framed records, and turns the library's callbacks into
// virtual operations for its subclasses.
#pragma once

#include "fen/lib/fen.h"
#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/types.h"

// The 32-bit value handed to CFenSocket::OnClose: the close kind in the low 16 bits, a detail in
// the high 16 bits.
DWORD MakeCloseCode(WORD kind, WORD detail);

// Sender of one record: the library's fen_send_* operations.
typedef int32_t (*FenRecordSender)(fen_conn* rec, uint32_t serial, const void* payload, int32_t length);

struct FenSocketProtocol {
  tcpcontext* context;  // null until the first successful connect, and after CleanupContext
  conn_t connection;
  fen_conn_op parser;
  FenRecordSender sender;
  UINT headerLength;  // bytes the sender adds to each record
  UINT contextRun;    // the library start the context belongs to; a later start has freed it
};

// What Connect leaves in g_fenLastError while the socket's own connection is still alive: the
// value CTarnSocket gives in the same case.
inline constexpr LONG kFenSocketAlreadyConnected = -18;

// TRUE between a successful StartLibrary and StopLibrary.
extern BOOL g_fenStarted;
// The library's last error after a failed start or connect (0 at the start of each Connect).
extern LONG g_fenLastError;

class CFenSocket : public CObject {
  DECLARE_DYNAMIC(CFenSocket)

 public:
  enum State { stateIdle = 0, stateConnecting = 1, stateConnected = 2, stateClosed = 3 };
  // Framing modes, the same numbers for sending and parsing.
  enum Mode { modeBin16 = 0, modeBin32 = 1, modeText = 2, modeRaw = 3 };

  CFenSocket();
  ~CFenSocket() override;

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
  BOOL IsConnected() const;
  void CleanupContext();

  BOOL IsConnecting() const { return m_nState == stateConnecting; }
  void SetConnecting();
  void SetConnected() { m_nState = stateConnected; }
  void SetClosed() { m_nState = stateClosed; }
  BOOL IsConnectedState() const { return m_nState == stateConnected; }
  BOOL IsConnectingOrConnected() const { return m_nState == stateConnecting || m_nState == stateConnected; }
  int GetState() const { return m_nState; }

  static BOOL StartLibrary(int connections, int hashTables);
  static int StopLibrary();
  static BOOL Heartbeat();
  static BOOL IsLibraryStarted();
  static void StoreLastError();

  static int32_t OnRecordCallback(fen_conn* rec, uint32_t serial, const unsigned char* data, int32_t length);
  static int32_t OnCloseCallback(fen_conn* rec, uint32_t serial, int32_t reason);
  // The close code of a library close reason.
  static DWORD CloseCodeOf(int reason);

  BOOL IsSendDone();
  BOOL GetLocalAddress(CString& address, WORD& port);
  BOOL GetRemoteAddress(CString& address, WORD& port);
  BOOL SendWithMode(const void* data, int length, int mode);
  BOOL SetParseMode(int mode);
  BOOL RestoreParser();

 protected:
  // The protocol record's context when it belongs to the library as it runs now; else it is
  // forgotten (the library was stopped under it) and the result is null.
  tcpcontext* LiveContext();
  BOOL SendRecord(const void* data, int length, FenRecordSender sender, UINT headerLength);

  FenSocketProtocol* m_pProtocol;
  int m_nState;
};
