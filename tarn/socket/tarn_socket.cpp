// CTarnSocket: library start and stop, connect, send, and the library's callbacks.
#include "tarn/socket/tarn_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/base/afxnew.h"
#include "platform/base/exceptions.h"
#include "tarn/socket/tarn_socket_constants.h"

// Wraps one outgoing connection of the transport library in an object whose virtual methods supply
// the settings and receive the events. StartLibrary comes first, then Initialize to choose the
// modes, then Connect, which makes a one-connection context and starts connecting. After that
// nothing moves unless Poll or Heartbeat runs: the library calls back from there, and the
// callbacks find their object through a pointer kept in the connection's user area. The started
// flag and the run counter are shared by all sockets and tell whether a stored context still
// belongs to the running library.
BOOL g_tarnStarted = FALSE;
LONG g_tarnLastError = 0;
UINT g_tarnLibraryRun = 0;

IMPLEMENT_DYNAMIC(CTarnSocket, CObject)

namespace {

// Indexed by mode: the framing bytes tarn_conn_write counts on top of the payload. Modes 0 to 3
// have the same numbers as the record kinds, so kind 4 cannot be chosen here.
constexpr UINT kHeaderLengths[] = {2, 4, 1, 0};

bool IsMode(int mode) { return mode >= 0 && mode <= 3; }

// The connection's user area holds the owning socket's pointer, so it is pointer-sized.
constexpr uint32_t kUserBytes = sizeof(CTarnSocket*);

CTarnSocket* SocketOf(uint32_t second, uint32_t serialIndex) {
  void* area = tarn_conn_user_area(second, serialIndex);
  if (area == nullptr) return nullptr;
  CTarnSocket* socket = nullptr;
  std::memcpy(&socket, area, sizeof socket);
  return socket;
}

void SetSocketOf(tarn_handle handle, CTarnSocket* socket) {
  void* area = tarn_conn_user_area(handle.second, handle.serial_index);
  if (area != nullptr) std::memcpy(area, &socket, sizeof socket);
}

bool Valid(const tarn_handle& handle) { return tarn_conn_is_valid(handle.second, handle.serial_index) == 1; }

}  // namespace

CTarnSocket::CTarnSocket() : m_pProtocol(nullptr), m_nState(CFenSocket::stateIdle) {}

// The library has room for one context: a socket that dies without Close() gives its context
// back, and with it the connection, which then reaches the socket no more.
CTarnSocket::~CTarnSocket() {
  CleanupContext();
  delete m_pProtocol;
}

BOOL CTarnSocket::Initialize(int sendMode, int parseMode) {
  TarnSocketProtocol* protocol = nullptr;
  try {
    protocol = new (afx) TarnSocketProtocol{};
  } catch (CMemoryException* e) {
    e->Delete();
    return FALSE;
  }
  protocol->context = nullptr;
  protocol->connection = tarn_null_handle;
  // Checked before the old record is touched, so a refused Initialize leaves the socket as it was.
  if (!IsMode(sendMode) || !IsMode(parseMode)) {
    delete protocol;
    return FALSE;
  }
  protocol->headerLength = kHeaderLengths[sendMode];
  protocol->recordKind = static_cast<UINT>(parseMode);
  CleanupContext();  // the record that goes holds the only context
  delete m_pProtocol;
  m_pProtocol = protocol;
  return TRUE;
}

void CTarnSocket::Close() {
  Disconnect();
  CleanupContext();
}

// Each round is one library pass followed by a look at the connect state. Callbacks run inside
// Heartbeat and the loop uses this object afterwards, so a handler must not delete the socket.
void CTarnSocket::Poll(int count) {
  for (int i = 0; i < count; ++i) {
    if (!Heartbeat()) return;
    CheckConnect();
  }
}

// Acts only in the connecting state and leaves that state before raising the event, so an attempt
// is reported from here once at most. A handle that is valid but not ready yet just waits for the
// next round.
void CTarnSocket::CheckConnect() {
  if (m_pProtocol == nullptr || m_nState != CFenSocket::stateConnecting) return;
  const tarn_handle& c = m_pProtocol->connection;
  if (!Valid(c)) {
    m_nState = CFenSocket::stateClosed;
    OnConnectEvent(GetConnectFailedCode());
  } else if (tarn_conn_is_ready(c.second, c.serial_index) > 0) {
    m_nState = CFenSocket::stateConnected;
    OnConnectEvent(GetConnectedCode());
  }
}

// With this default ResolveHost fails, so Connect needs a subclass that names a host.
LPCSTR CTarnSocket::GetHost() { return nullptr; }
WORD CTarnSocket::GetPort() { return 0; }
// In seconds; serves both as the context's idle limit and as the time Disconnect allows for queued
// bytes.
int CTarnSocket::GetTimeout() { return 120; }
int CTarnSocket::GetRecvBufferSize() { return 4096; }
int CTarnSocket::GetSendBufferSize() { return 4096; }
DWORD CTarnSocket::GetCipherFlags() { return 0; }
// A subclass that returns nonzero cipher flags must also return 16, 24 or 32 here, since
// tarn_suite_init refuses other lengths.
int CTarnSocket::GetKeyLength() { return 0; }
int CTarnSocket::GetParseCount() { return 1; }
void CTarnSocket::OnConnecting() {}

BOOL CTarnSocket::Send(const void* data, int length) {
  if (m_pProtocol == nullptr) return FALSE;
  return SendRecord(data, length, m_pProtocol->headerLength);
}

void CTarnSocket::OnConnectEvent(int) {}
void CTarnSocket::OnFailureEvent(int) {}
int CTarnSocket::GetConnectedCode() { return 0; }
int CTarnSocket::GetConnectFailedCode() { return -1; }
// The result goes back to the library: a negative number refuses the record and closes the
// connection.
LONG CTarnSocket::OnReceive(const BYTE*, int) { return 0; }
void CTarnSocket::OnClose(DWORD) { SetClosed(); }

void CTarnSocket::SetConnecting() {
  m_nState = CFenSocket::stateConnecting;
  OnConnecting();
}

BOOL CTarnSocket::Connect() {
  if (m_pProtocol == nullptr) return FALSE;
  g_tarnLastError = 0;
  // A second connect must not take the live connection's context away from it.
  if (g_tarnStarted && Valid(m_pProtocol->connection)) {
    g_tarnLastError = tarn_socket_constants::kAlreadyConnected;
    return FALSE;
  }
  // A context left from an earlier connection is used again with the sizes, time-out and suite it
  // was made with; changed getters count only once it has been destroyed.
  if (LiveContext() == nullptr) {
    tarn_config config{};
    config.max_connections = 1;
    config.receive_bytes = static_cast<uint32_t>(GetRecvBufferSize());
    config.send_bytes = static_cast<uint32_t>(GetSendBufferSize());
    config.user_bytes = kUserBytes;
    config.idle_timeout = GetTimeout();
    config.suite = GetCipherFlags() != 0 ? &tarn_suite_dh_aes : nullptr;
    config.key_length = static_cast<uint32_t>(GetKeyLength());
    m_pProtocol->context = tarn_context_create(&config);
    if (m_pProtocol->context == nullptr) {
      StoreLastError();
      return FALSE;
    }
    m_pProtocol->libraryRun = g_tarnLibraryRun;
  }
  tarn_context* context = m_pProtocol->context;
  tarn_context_set_protocol(context, m_pProtocol->recordKind, OnRecordCallback);
  tarn_context_set_close_callback(context, OnCloseCallback);
  tarn_addr address{};
  if (!ResolveHost(GetHost(), address.peer_ip)) {
    g_tarnLastError = tarn_socket_constants::kHostNotFound;
    DestroyContext();
    return FALSE;
  }
  address.peer_port = GetPort();
  const tarn_handle c = tarn_context_connect(context, &address);
  if (Valid(c)) {
    m_pProtocol->connection = c;
    // The callbacks find the socket through this pointer, so it is stored before OnConnecting runs
    // and before the next poll.
    SetSocketOf(c, this);
    SetConnecting();
    return TRUE;
  }
  // Saved first, because the event handler and the context's release may call the library and
  // replace its last error.
  StoreLastError();
  OnConnectEvent(GetConnectFailedCode());
  DestroyContext();
  return FALSE;
}

BOOL CTarnSocket::Disconnect() {
  if (!g_tarnStarted || m_pProtocol == nullptr) return FALSE;
  const tarn_handle& c = m_pProtocol->connection;
  // What is queued still leaves, within the socket's time-out from now; bytes left then make
  // the close a failure (code 2) rather than a clean one.
  if (Valid(c)) {
    tarn_conn_shutdown(c.second, c.serial_index);
    tarn_conn_set_timeout(c.second, c.serial_index, GetTimeout());
  }
  return TRUE;
}

void CTarnSocket::CleanupContext() {
  if (m_pProtocol != nullptr && LiveContext() != nullptr) DestroyContext();
}

// Needs a protocol record. A context from run 1 is forgotten, not destroyed, once the library has
// been stopped and started again as run 2; the started flag alone would miss that, and the old
// pointer would be used.
tarn_context* CTarnSocket::LiveContext() {
  if (m_pProtocol->context != nullptr && (!g_tarnStarted || m_pProtocol->libraryRun != g_tarnLibraryRun))
    m_pProtocol->context = nullptr;
  return m_pProtocol->context;
}

void CTarnSocket::DestroyContext() {
  tarn_context_destroy(m_pProtocol->context);
  m_pProtocol->context = nullptr;
}

// True while still connecting too: it tests that the handle is valid, not that the connection is
// ready.
BOOL CTarnSocket::IsConnected() const { return m_pProtocol != nullptr && Valid(m_pProtocol->connection); }

BOOL CTarnSocket::ResolveHost(LPCSTR host, BYTE address[4]) {
  if (host == nullptr || *host == '\0') return FALSE;
  in_addr dotted{};
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    std::memcpy(address, &dotted, 4);
    return TRUE;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // This lookup blocks the calling thread, and with it all polling done there. Only the first IPv4
  // address found is tried.
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return FALSE;
  const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  std::memcpy(address, &first->sin_addr, 4);
  freeaddrinfo(found);
  return TRUE;
}

BOOL CTarnSocket::StartLibrary(int maxConnections) {
  if (!tarn_crypto_init(tarn_socket_constants::kBigNumberItems, tarn_socket_constants::kBigNumberWords)) return FALSE;
  if (!tarn_socket_startup()) return FALSE;
  if (!tarn_init(tarn_socket_constants::kContexts, maxConnections)) return FALSE;
  g_tarnStarted = TRUE;
  ++g_tarnLibraryRun;
  return TRUE;
}

void CTarnSocket::StopLibrary() {
  if (!g_tarnStarted) return;
  tarn_finish();
  tarn_crypto_finish();
  tarn_socket_cleanup();
  g_tarnStarted = FALSE;
}

BOOL CTarnSocket::Heartbeat() {
  if (!g_tarnStarted) return FALSE;
  tarn_poll(tarn_socket_constants::kHeartbeatMs);
  return TRUE;
}

BOOL CTarnSocket::IsLibraryStarted() { return g_tarnStarted; }

void CTarnSocket::StoreLastError() { g_tarnLastError = tarn_last_error(); }

int32_t CTarnSocket::OnRecordCallback(uint32_t second, uint32_t serialIndex, uint8_t* data, uint32_t length) {
  if (tarn_conn_is_valid(second, serialIndex) != 1) return -1;
  // Empty records are accepted here and do not reach OnReceive.
  if (length < 1) return 0;
  CTarnSocket* socket = SocketOf(second, serialIndex);
  if (socket == nullptr) return 0;
  return socket->OnReceive(data, static_cast<int>(length));
}

int32_t CTarnSocket::OnCloseCallback(uint32_t second, uint32_t serialIndex, int32_t reason) {
  CTarnSocket* socket = SocketOf(second, serialIndex);
  if (socket != nullptr) socket->OnClose(CloseCodeOf(reason));
  return 0;
}

// For example, OnReceive returning -1 closes with reason 6, which reaches OnClose as
// MakeCloseCode(4, 3), while a failed hello, reason 9, arrives as (4, 2).
DWORD CTarnSocket::CloseCodeOf(int reason) {
  switch (reason) {
    case TARN_CLOSE_BROKEN: return MakeCloseCode(2, 0);
    case TARN_CLOSE_SHUTDOWN: return MakeCloseCode(0, 0);
    case TARN_CLOSE_IDLE: return MakeCloseCode(3, 0);
    case TARN_CLOSE_PARSER: return MakeCloseCode(4, 3);
    case 7: return MakeCloseCode(4, 4);
    case 8: return MakeCloseCode(4, 1);
    case TARN_CLOSE_HANDSHAKE: return MakeCloseCode(4, 2);
    case 10: return MakeCloseCode(4, 6);
    default: return 0xFFFFFFFFu;
  }
}

BOOL CTarnSocket::IsSendDone() { return m_pProtocol != nullptr; }
BOOL CTarnSocket::GetLocalAddress(CString&, WORD&) { return FALSE; }
BOOL CTarnSocket::GetRemoteAddress(CString&, WORD&) { return FALSE; }

BOOL CTarnSocket::SendWithMode(const void* data, int length, int mode) {
  if (m_pProtocol == nullptr || !IsMode(mode)) return FALSE;
  // The mode changes only the byte count SendRecord expects; the framing follows the kind set on
  // the context.
  return SendRecord(data, length, kHeaderLengths[mode]);
}

BOOL CTarnSocket::SetParseMode(int) { return FALSE; }
void CTarnSocket::RestoreParser() {}

BOOL CTarnSocket::SendRecord(const void* data, int length, UINT headerLength) {
  const tarn_handle& c = m_pProtocol->connection;
  // A negative length must stop here, as the cast below would turn it into a huge unsigned one.
  if (length < 0 || tarn_conn_is_ready(c.second, c.serial_index) == 0) return FALSE;
  const int32_t taken = tarn_conn_write(c.second, c.serial_index, data, static_cast<uint32_t>(length));
  // With a 2-byte header, 10 bytes of data need a result of at least 12. The cast keeps the
  // comparison signed; unsigned, a negative error code would pass as a large count.
  return taken >= length + static_cast<int32_t>(headerLength);
}
