// Name resolution, bind, listen, connect, accept and the local address of a socket (IPv4).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "fen/lib/error.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"
#include "fen/lib/tcp.h"

namespace {

// Wraps the IPv4 address calls of the socket interface. Addresses pass as four bytes in network
// order and port arguments in host order; ipv4_address and read_local convert to and from
// sockaddr_in. Bind and connect first turn their host text into bytes with fen_resolve_host. A
// failing bind, listen, connect or accept leaves its errno in the OS layer's error record.
sockaddr_in ipv4_address(const unsigned char address[4], uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  std::memcpy(&sa.sin_addr, address, 4);
  return sa;
}

// The address needs room for four bytes. On failure length and port become 0, the address stays as
// it was, and the caller does the logging.
void read_local(int32_t sock, unsigned char* address, uint32_t* length, uint16_t* port, bool* ok) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  *ok = getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &size) == 0;
  if (!*ok) {
    *length = 0;
    *port = 0;
    return;
  }
  std::memcpy(address, &sa.sin_addr, 4);
  *length = 4;
  *port = ntohs(sa.sin_port);
}

}  // namespace

int32_t fen_resolve_host(unsigned char address[4], const char* host) {
  if (host != nullptr) {
    in_addr_t numeric = inet_addr(host);
    if (numeric != INADDR_NONE) {
      std::memcpy(address, &numeric, 4);
      return 0;
    }
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast of the first answer to sockaddr_in valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &answer) == 0 && answer != nullptr) {
      const auto* sa = reinterpret_cast<const sockaddr_in*>(answer->ai_addr);
      std::memcpy(address, &sa->sin_addr, 4);
      freeaddrinfo(answer);
      return 0;
    }
    if (answer != nullptr) freeaddrinfo(answer);
  }
  fen_errout("Fatal:1260 win32 fatal: gethostbyname() error:%s\n", fen_text_or(host, "(null)"));
  return fen_set_last_error(FEN_ERESOLVE);
}

int32_t fen_socket_bind(int32_t sock, const char* address, uint16_t port) {
  unsigned char resolved[4] = {0, 0, 0, 0};
  // A resolver failure is reported as FEN_EBIND, like a failure of bind itself. A null address
  // skips the lookup and binds to all local interfaces.
  if (address != nullptr && fen_resolve_host(resolved, address) != 0) return fen_set_last_error(FEN_EBIND);
  sockaddr_in sa = ipv4_address(resolved, port);
  if (address == nullptr) sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    fen_os_record_error();
    return fen_set_last_error(FEN_EBIND);
  }
  return 0;
}

int32_t fen_socket_listen(int32_t sock) {
  // Returns the result of listen, 0 or -1, without setting the library's last error.
  int result = listen(sock, 5);
  if (result != 0) fen_os_record_error();
  return result;
}

int32_t fen_socket_connect(int32_t sock, const char* host, uint16_t port, unsigned char* remote_address,
                           uint32_t* remote_length, unsigned char* local_address, uint32_t* local_length,
                           uint16_t* local_port, tcpcontext* ctx) {
  unsigned char address[4];
  if (fen_resolve_host(address, host) != 0) return FEN_ERESOLVE;
  sockaddr_in sa = ipv4_address(address, port);
  if (connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    fen_os_record_error();
    // A non-blocking connect under way is recorded as "would block" and goes on as a success, but
    // without fen_stat_connect. Its outcome is read later with fen_socket_connect_error.
    if (fen_wsa_get_last_error() != FEN_WSAEWOULDBLOCK) {
      fen_stat_connect_error(ctx);
      return fen_set_last_error(FEN_ECONNECT);
    }
  } else {
    fen_stat_connect(ctx);
  }
  std::memcpy(remote_address, address, 4);
  *remote_length = 4;
  bool ok = false;
  read_local(sock, local_address, local_length, local_port, &ok);
  // A missing local address is only logged; the connect still succeeds, with local length and port
  // 0.
  if (!ok) fen_errout_verbose("Warning: getosockname() fail(connect):%d\n", errno);
  return fen_set_last_error(FEN_OK);
}

int32_t fen_socket_get_local_addr(int32_t sock, unsigned char* address, uint32_t* length, uint16_t* port) {
  bool ok = false;
  read_local(sock, address, length, port, &ok);
  if (!ok) {
    fen_errout_verbose("Warning: getsockname() fail: %d\n", errno);
    return -1;
  }
  return 0;
}

int32_t fen_socket_accept(int32_t listener, unsigned char* peer_address, uint32_t* peer_length, uint16_t* peer_port,
                          unsigned char* local_address, uint32_t* local_length, uint16_t* local_port,
                          tcpcontext* ctx) {
  // On entry *peer_length is the room for the address. Testing it before accept4 leaves the
  // waiting connection in the queue.
  if (*peer_length < 4) return fen_set_last_error(FEN_ESHORT);
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  // On Linux the new socket does not inherit the listener's non-blocking mode.
  int sock = accept4(listener, reinterpret_cast<sockaddr*>(&sa), &size, SOCK_CLOEXEC);
  if (sock < 0) {
    fen_os_record_error();
    // fen_os_record_error only reads errno, so it still holds the error of accept4 here.
    fen_errout_verbose("Warning:4101 tcp: accept() error. os_err:%s port:%d\n", std::strerror(errno),
                       static_cast<int>(ntohs(ctx->bound_port)));
    fen_stat_accept_error(ctx);
    return fen_set_last_error(FEN_EACCEPT);
  }
  fen_stat_accept(ctx);
  std::memcpy(peer_address, &sa.sin_addr, 4);
  *peer_length = 4;
  *peer_port = ntohs(sa.sin_port);
  // The result is not looked at: the connection is returned even if its local address cannot be
  // read.
  fen_socket_get_local_addr(sock, local_address, local_length, local_port);
  return sock;
}
