// Thin wrappers over the POSIX socket calls; a failure leaves its reason in the error slot.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "tarn/lib/os.h"

namespace {

// Opens, connects, accepts, reads and writes IPv4 stream sockets for the rest of the library.
// Addresses cross this interface as four bytes in network order and ports as host-order numbers;
// MakeAddress and ReadAddress convert both. Failing calls store their errno through
// tarn_os_store_errno, so a caller looks at the error slot only after a failure result.
sockaddr_in MakeAddress(const uint8_t ip[4], uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  std::memcpy(&address.sin_addr, ip, 4);
  address.sin_port = htons(port);
  return address;
}

void ReadAddress(const sockaddr_in& address, uint8_t ip[4], uint16_t* port) {
  std::memcpy(ip, &address.sin_addr, 4);
  *port = ntohs(address.sin_port);
}

// Must wrap the system call directly, while errno still belongs to it. A success does not clear
// the slot, which may still hold an older error.
int Checked(int result) {
  if (result < 0) tarn_os_store_errno();
  return result;
}

}  // namespace

// SOCK_CLOEXEC keeps the descriptor out of programs started by exec. The comma expression stores
// errno first and then yields TARN_SOCK_NONE.
tarn_sock tarn_sock_open() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? (tarn_os_store_errno(), TARN_SOCK_NONE) : fd;
}

// On a non-blocking socket a connection still being set up also returns a negative result, with
// kInProgress in the slot.
int tarn_sock_connect(tarn_sock socket, const uint8_t ip[4], uint16_t port) {
  const sockaddr_in address = MakeAddress(ip, port);
  return Checked(connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int tarn_sock_bind(tarn_sock socket, const uint8_t ip[4], uint16_t port) {
  const sockaddr_in address = MakeAddress(ip, port);
  return Checked(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address));
}

int tarn_sock_close(tarn_sock socket) { return Checked(close(socket)); }

// Ends only the sending side; data from the peer can still be received.
int tarn_sock_shutdown_send(tarn_sock socket) { return Checked(shutdown(socket, SHUT_WR)); }

tarn_sock tarn_sock_accept(tarn_sock socket, uint8_t ip[4], uint16_t* port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int fd = accept4(socket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  // Runs before errno is stored, so ReadAddress must not make calls that change errno. When the
  // accept fails, the caller gets the zeroed address and port.
  ReadAddress(address, ip, port);
  return fd < 0 ? (tarn_os_store_errno(), TARN_SOCK_NONE) : fd;
}

int tarn_sock_peer(tarn_sock socket, uint8_t ip[4], uint16_t* port) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int result = Checked(getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length));
  ReadAddress(address, ip, port);
  return result;
}

// Zero is not an error and leaves the slot alone: the peer has ended its sending, or length was
// zero.
int tarn_sock_recv(tarn_sock socket, void* buffer, uint32_t length) {
  return static_cast<int>(Checked(static_cast<int>(recv(socket, buffer, length, 0))));
}

// MSG_NOSIGNAL: a send on a broken or shut-down socket is an error code, never a signal.
int tarn_sock_send(tarn_sock socket, const void* data, uint32_t length) {
  return static_cast<int>(Checked(static_cast<int>(send(socket, data, length, MSG_NOSIGNAL))));
}

int tarn_sock_set_nonblocking(tarn_sock socket) {
  int on = 1;
  return Checked(ioctl(socket, FIONBIO, &on));
}

// Linux doubles the requested size for its own bookkeeping and caps it at a system limit, so
// success does not mean exactly this many bytes.
int tarn_sock_set_rcvbuf(tarn_sock socket, uint32_t bytes) {
  const int value = static_cast<int>(bytes);
  return Checked(setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &value, sizeof value));
}

int tarn_sock_set_sndbuf(tarn_sock socket, uint32_t bytes) {
  const int value = static_cast<int>(bytes);
  return Checked(setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &value, sizeof value));
}
