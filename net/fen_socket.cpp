// CFenSocket: library start and stop, connect, send, and the library's callbacks.
#include "net/fen_socket.h"

#include <cstring>

#include "platform/base/afxnew.h"
#include "platform/base/exceptions.h"

// Wraps the fen library's single context and one connection in an object whose virtual hooks a
// subclass overrides. The usual order is StartLibrary, Initialize to choose the framing, Connect,
// then repeated Poll calls, which drive the library and detect the outcome of the connect. Library
// callbacks find their object through a pointer kept in the connection's state buffer and pass
// records and closings to OnReceive and OnClose. The started flag, last error and run counter are
// shared by all sockets, so stopping the library affects each of them.
BOOL g_fenStarted = FALSE;
LONG g_fenLastError = 0;

namespace {
// Raised by every successful start, so that a socket can tell a context of an earlier start.
UINT g_fenRun = 0;
}  // namespace

IMPLEMENT_DYNAMIC(CFenSocket, CObject)

namespace {

struct Framing {
  fen_conn_op parser;
  FenRecordSender sender;
  UINT headerLength;
};

// Indexed by mode, so the order must match the mode numbers and IsMode must cover exactly these
// rows. The header length is what SendRecord adds to the data: 10 bytes need 12, 14, 11 or 10
// bytes of buffer space.
const Framing kFramings[] = {
    {fen_parser_bin16, fen_send_bin16, 2},
    {fen_parser_bin32, fen_send_bin32, 4},
    {fen_parser_text, fen_send_text, 1},
    {fen_parser_raw, fen_send_raw, 0},
};

bool IsMode(int mode) { return mode >= 0 && mode <= 3; }

// The connection's state buffer holds the socket's pointer, so it is pointer-sized.
constexpr uint32_t kStateBufferSize = sizeof(CFenSocket*);

CFenSocket* SocketOf(fen_conn* rec, uint32_t serial) {
  void* buffer = fen_conn_get_state_buffer(rec, serial, nullptr);
  if (buffer == nullptr) return nullptr;
  CFenSocket* socket = nullptr;
  std::memcpy(&socket, buffer, sizeof socket);
  return socket;
}

void SetSocketOf(const conn_t& c, CFenSocket* socket) {
  void* buffer = fen_conn_get_state_buffer(c.rec, c.serial, nullptr);
  if (buffer != nullptr) std::memcpy(buffer, &socket, sizeof socket);
}

BOOL AddressText(const unsigned char address[4], WORD rawPort, CString& text, WORD& port) {
  text.Format("%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  port = rawPort;
  return TRUE;
}

}  // namespace

// The kind sits in the low word and the detail in the high word: (4, 1) gives 0x00010004.
DWORD MakeCloseCode(WORD kind, WORD detail) { return static_cast<DWORD>(kind) | static_cast<DWORD>(detail) << 16; }

CFenSocket::CFenSocket() : m_pProtocol(nullptr), m_nState(stateIdle) {}

// The library has room for one context: a socket that dies without Close() gives its context
// back, and with it the connection, which is released without telling and so reaches the socket
// no more.
CFenSocket::~CFenSocket() {
  CleanupContext();
  delete m_pProtocol;
}

// The new record is filled and both modes are checked before the old one is touched, so a failure
// leaves the socket as it was. Sending and parsing may use different modes.
BOOL CFenSocket::Initialize(int sendMode, int parseMode) {
  FenSocketProtocol* protocol = nullptr;
  try {
    protocol = new (afx) FenSocketProtocol{};
  } catch (CMemoryException* e) {
    e->Delete();
    return FALSE;
  }
  protocol->context = nullptr;
  fen_conn_clear(&protocol->connection);
  if (!IsMode(sendMode) || !IsMode(parseMode)) {
    delete protocol;
    return FALSE;
  }
  protocol->sender = kFramings[sendMode].sender;
  protocol->headerLength = kFramings[sendMode].headerLength;
  protocol->parser = kFramings[parseMode].parser;
  CleanupContext();  // the record that goes holds the only context
  delete m_pProtocol;
  m_pProtocol = protocol;
  return TRUE;
}

// The protocol record survives, so Connect can make a new context without another Initialize while
// the library runs.
void CFenSocket::Close() {
  Disconnect();
  CleanupContext();
}

void CFenSocket::Poll(int count) {
  for (int i = 0; i < count; ++i) {
    // Checked in each round because a handler called during the previous one may have stopped the
    // library.
    if (!g_fenStarted) return;
    fen_heartbeat();
    CheckConnect();
  }
}

// Finds the outcome of a connect by polling: an invalid connection has failed, a writable one is
// up, and anything else is still pending. The state changes before the event, so the outcome is
// reported once even if the handler polls again. If OnClose has already set stateClosed, no
// connect event follows.
void CFenSocket::CheckConnect() {
  if (m_pProtocol == nullptr || m_nState != stateConnecting) return;
  conn_t& c = m_pProtocol->connection;
  if (!fen_conn_is_valid(c.rec, c.serial)) {
    m_nState = stateClosed;
    OnConnectEvent(GetConnectFailedCode());
  } else if (fen_conn_writable(c.rec, c.serial) > 0) {
    m_nState = stateConnected;
    OnConnectEvent(GetConnectedCode());
  }
}

LPCSTR CFenSocket::GetHost() { return nullptr; }
WORD CFenSocket::GetPort() { return 0; }
int CFenSocket::GetTimeout() { return 120; }
int CFenSocket::GetRecvBufferSize() { return 4096; }
int CFenSocket::GetSendBufferSize() { return 4096; }
DWORD CFenSocket::GetCipherFlags() { return 0; }
int CFenSocket::GetKeyLength() { return 0; }
int CFenSocket::GetParseCount() { return 1; }
void CFenSocket::OnConnecting() {}

BOOL CFenSocket::Send(const void* data, int length) {
  if (m_pProtocol == nullptr) return FALSE;
  return SendRecord(data, length, m_pProtocol->sender, m_pProtocol->headerLength);
}

void CFenSocket::OnConnectEvent(int) {}
void CFenSocket::OnFailureEvent(int) {}
int CFenSocket::GetConnectedCode() { return 0; }
int CFenSocket::GetConnectFailedCode() { return -1; }
LONG CFenSocket::OnReceive(const BYTE*, int) { return 0; }
// An override must call this version, or the state does not become stateClosed.
void CFenSocket::OnClose(DWORD) { m_nState = stateClosed; }

BOOL CFenSocket::Connect() {
  if (m_pProtocol == nullptr) return FALSE;
  g_fenLastError = 0;
  // A second connect must not take the live connection's context away from it.
  if (g_fenStarted && IsConnected()) {
    g_fenLastError = kFenSocketAlreadyConnected;
    return FALSE;
  }
  // A context left from an earlier connect in the same library run is used again, since the
  // library allows only one. It keeps the buffer sizes, timeout and cipher settings it was created
  // with; the values from those hooks matter only when a new context is made.
  tcpcontext* context = LiveContext();
  if (context == nullptr) {
    context = fen_tcpcontext_create(0, nullptr, 0, 1, GetRecvBufferSize(), GetSendBufferSize(), GetTimeout(),
                                    GetCipherFlags(), GetKeyLength(), 1, 0, kStateBufferSize);
    if (context == nullptr) {
      StoreLastError();
      return FALSE;
    }
  }
  // The parser and both callbacks are set before connecting, so they are in place for whatever the
  // new connection delivers.
  fen_tcpcontext_set_conn_parser(context, m_pProtocol->parser, OnRecordCallback);
  fen_tcpcontext_set_conn_parse_count(context, GetParseCount());
  fen_tcpcontext_set_conn_closewatcher(context, OnCloseCallback);
  conn_t c = fen_tcpcontext_connect(context, GetHost(), GetPort());
  if (fen_conn_is_valid(c.rec, c.serial)) {
    m_pProtocol->context = context;
    m_pProtocol->contextRun = g_fenRun;
    m_pProtocol->connection = c;
    // From here the callbacks can find this object. TRUE means only that the attempt has begun;
    // CheckConnect reports the outcome later.
    SetSocketOf(c, this);
    SetConnecting();
    return TRUE;
  }
  StoreLastError();
  OnConnectEvent(GetConnectFailedCode());
  fen_tcpcontext_cleanup(context);
  m_pProtocol->context = nullptr;
  return FALSE;
}

// Leaves m_nState alone; the closed state is set by OnClose or CheckConnect. TRUE means that a
// protocol record exists, not that a connection was open.
BOOL CFenSocket::Disconnect() {
  if (m_pProtocol == nullptr) return FALSE;
  conn_t& c = m_pProtocol->connection;
  if (fen_conn_is_valid(c.rec, c.serial)) {
    fen_conn_close(c.rec, c.serial);
    fen_conn_set_timeout(c.rec, c.serial, 0);
  }
  return TRUE;
}

// Also TRUE while the connection is still being established, because only its validity is tested.
BOOL CFenSocket::IsConnected() const {
  return m_pProtocol != nullptr && fen_conn_is_valid(m_pProtocol->connection.rec, m_pProtocol->connection.serial);
}

void CFenSocket::CleanupContext() {
  if (m_pProtocol == nullptr || LiveContext() == nullptr) return;
  fen_tcpcontext_cleanup(m_pProtocol->context);
  m_pProtocol->context = nullptr;
}

// Forgets a context whose library run is over, without cleaning it up, as it no longer belongs to
// the running library. A context made in run 1 is dropped once a restart has raised g_fenRun to 2.
// The caller must make sure that m_pProtocol is not null.
tcpcontext* CFenSocket::LiveContext() {
  if (m_pProtocol->context != nullptr && (!g_fenStarted || m_pProtocol->contextRun != g_fenRun))
    m_pProtocol->context = nullptr;
  return m_pProtocol->context;
}

void CFenSocket::SetConnecting() {
  m_nState = stateConnecting;
  OnConnecting();
}

// The run counter rises only after a successful start, so a failed one does not make existing
// contexts look stale.
BOOL CFenSocket::StartLibrary(int connections, int hashTables) {
  fen_limit limits;
  fen_limit_clear(&limits);
  limits.max_tcpcontexts = 1;
  limits.max_taskworlds = 0;
  limits.max_conns = static_cast<uint32_t>(connections);
  limits.max_hashtables = static_cast<uint32_t>(hashTables);
  if (fen_initialize_limited(&limits) < 0) {
    StoreLastError();
    return FALSE;
  }
  g_fenStarted = TRUE;
  ++g_fenRun;
  return TRUE;
}

// A second stop does nothing and gives 0. Sockets keep their old context pointers until
// LiveContext drops them.
int CFenSocket::StopLibrary() {
  if (!g_fenStarted) return 0;
  int result = fen_finalize();
  g_fenStarted = FALSE;
  return result;
}

// Unlike Poll this skips CheckConnect, so a pending connect is not reported by heartbeats alone.
BOOL CFenSocket::Heartbeat() {
  if (!g_fenStarted) return FALSE;
  fen_heartbeat();
  return TRUE;
}

BOOL CFenSocket::IsLibraryStarted() { return g_fenStarted; }

void CFenSocket::StoreLastError() { g_fenLastError = fen_get_last_error(); }

int32_t CFenSocket::OnRecordCallback(fen_conn* rec, uint32_t serial, const unsigned char* data, int32_t length) {
  if (!fen_conn_is_valid(rec, serial)) return -1;
  // Empty records are dropped here, so OnReceive gets at least one byte from this callback.
  if (length < 1) return 0;
  CFenSocket* socket = SocketOf(rec, serial);
  if (socket == nullptr) return 0;
  return socket->OnReceive(data, length);
}

int32_t CFenSocket::OnCloseCallback(fen_conn* rec, uint32_t serial, int32_t reason) {
  CFenSocket* socket = SocketOf(rec, serial);
  if (socket == nullptr) return 0;
  socket->OnClose(CloseCodeOf(reason));
  return 0;
}

// Reasons 4 to 9 share kind 4 and become details 1 to 6: reason 7 gives 0x00040004. The value for
// unknown reasons cannot collide with these, whose kinds stay at 4 or below.
DWORD CFenSocket::CloseCodeOf(int reason) {
  switch (reason) {
    case 0: return MakeCloseCode(1, 0);
    case 1: return MakeCloseCode(2, 0);
    case 2: return MakeCloseCode(0, 0);
    case 3: return MakeCloseCode(3, 0);
    case 4: case 5: case 6: case 7: case 8: case 9:
      return MakeCloseCode(4, static_cast<WORD>(reason - 3));
    default: return 0xFFFFFFFFu;
  }
}

BOOL CFenSocket::IsSendDone() {
  if (m_pProtocol == nullptr) return FALSE;
  return fen_conn_is_write_done(m_pProtocol->connection.rec, m_pProtocol->connection.serial) > 0;
}

BOOL CFenSocket::GetLocalAddress(CString& address, WORD& port) {
  if (m_pProtocol == nullptr || m_pProtocol->connection.rec == nullptr) return FALSE;
  unsigned char bytes[4] = {};
  uint16_t raw = 0;
  fen_conn_get_local_addr(m_pProtocol->connection.rec, m_pProtocol->connection.serial, bytes, &raw);
  return AddressText(bytes, raw, address, port);
}

BOOL CFenSocket::GetRemoteAddress(CString& address, WORD& port) {
  if (m_pProtocol == nullptr || m_pProtocol->connection.rec == nullptr) return FALSE;
  unsigned char bytes[4] = {};
  uint16_t raw = 0;
  fen_conn_get_remote_addr(m_pProtocol->connection.rec, m_pProtocol->connection.serial, bytes, &raw);
  return AddressText(bytes, raw, address, port);
}

// Uses another framing for this one record; the sender chosen by Initialize stays in force for
// Send.
BOOL CFenSocket::SendWithMode(const void* data, int length, int mode) {
  if (m_pProtocol == nullptr || !IsMode(mode)) return FALSE;
  return SendRecord(data, length, kFramings[mode].sender, kFramings[mode].headerLength);
}

// All or nothing: the record is handed to the sender only when the send buffer takes it whole.
BOOL CFenSocket::SendRecord(const void* data, int length, FenRecordSender sender, UINT headerLength) {
  if (length < 0) return FALSE;
  // The sum is made in 64 bits so that a length near the int limit cannot overflow. With a 2-byte
  // header, 100 bytes need 102, and a buffer with room for 101 refuses the record. A negative
  // answer from the library is below any needed size and so refuses as well.
  int64_t needed = static_cast<int64_t>(length) + headerLength;
  conn_t& c = m_pProtocol->connection;
  if (fen_conn_writable(c.rec, c.serial) < needed) return FALSE;
  return sender(c.rec, c.serial, data, length) >= needed ? TRUE : FALSE;
}

// Changes how the current connection's incoming data is split and leaves sending as it is. The
// stored parser is untouched, so RestoreParser can bring it back and the next Connect starts with
// it.
BOOL CFenSocket::SetParseMode(int mode) {
  if (m_pProtocol == nullptr || !IsMode(mode)) return FALSE;
  fen_conn_set_parser(m_pProtocol->connection.rec, m_pProtocol->connection.serial, kFramings[mode].parser,
                      OnRecordCallback);
  return TRUE;
}

BOOL CFenSocket::RestoreParser() {
  if (m_pProtocol == nullptr) return FALSE;
  fen_conn_set_parser(m_pProtocol->connection.rec, m_pProtocol->connection.serial, m_pProtocol->parser,
                      OnRecordCallback);
  return TRUE;
}
