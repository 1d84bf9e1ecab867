// TCP sockets and their options.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fen/lib/error.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"

namespace {

// Creates, closes and configures TCP sockets and reads the outcome of a non-blocking connect.
// Creation needs fen_osdep_init to have started the interface. The on/off options share
// set_flag_option, which sets a library error; the two send-buffer functions use get_int_option
// and return a plain -1, leaving the library's last error alone.
constexpr int kDesiredSendBuffer = 32768;
constexpr int kDesiredSendLowWater = 16384;

// The level is a parameter because TCP_NODELAY belongs to IPPROTO_TCP, the other two options to
// SOL_SOCKET.
int32_t set_flag_option(int32_t sock, int level, int option) {
  int on = 1;
  if (setsockopt(sock, level, option, &on, sizeof on) != 0) {
    fen_os_record_error();
    return fen_set_last_error(FEN_ESOCKOPT);
  }
  return 0;
}

int get_int_option(int32_t sock, int option, int* value) {
  socklen_t length = sizeof *value;
  if (getsockopt(sock, SOL_SOCKET, option, value, &length) != 0) {
    fen_os_record_error();
    return -1;
  }
  return 0;
}

}  // namespace

int32_t fen_socket_create() {
  // No system call has failed here, so the Windows Sockets number is set directly instead of being
  // taken from errno.
  if (!fen_os_started()) {
    fen_os_set_wsa_error(FEN_WSANOTINITIALISED);
    return fen_set_last_error(FEN_ESOCKET);
  }
  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) {
    fen_os_record_error();
    return fen_set_last_error(FEN_ESOCKET);
  }
  return sock;
}

int32_t fen_socket_close(int32_t sock) { return close(sock); }

// Ends both directions but keeps the descriptor, which still needs fen_socket_close.
int32_t fen_socket_shutdown(int32_t sock) { return shutdown(sock, SHUT_RDWR); }

int32_t fen_socket_set_nonblock(int32_t sock) {
  // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would drop the others.
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) {
    fen_os_record_error();
    fen_errout("osdep.c: cannot ioctlsocket for FIONBIO\n");
    return fen_set_last_error(FEN_ENONBLOCK);
  }
  return 0;
}

int32_t fen_socket_set_keepalive(int32_t sock) { return set_flag_option(sock, SOL_SOCKET, SO_KEEPALIVE); }
int32_t fen_socket_set_reuseaddr(int32_t sock) { return set_flag_option(sock, SOL_SOCKET, SO_REUSEADDR); }
int32_t fen_socket_set_nodelay(int32_t sock) { return set_flag_option(sock, IPPROTO_TCP, TCP_NODELAY); }

int32_t fen_set_so_sndbuf(int32_t sock) {
  int current = 0;
  if (get_int_option(sock, SO_SNDBUF, &current) != 0) {
    fen_errout("fen_set_so_sndbuf: cannot getsockopt():%s\n", std::strerror(errno));
    return -1;
  }
  // A buffer that is already large enough is left alone, so this call never shrinks one.
  if (current >= kDesiredSendBuffer) {
    fen_errout_verbose("fen_set_so_sndbuf: SO_SNDBUF is set %d. desired:%d\n", current, kDesiredSendBuffer);
    return 0;
  }
  int desired = kDesiredSendBuffer;
  if (setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &desired, sizeof desired) != 0) {
    fen_os_record_error();
    fen_errout_verbose("fen_set_so_sndbuf: cannot setsockopt():%s\n", std::strerror(errno));
    return -1;
  }
  // Setting can succeed with another size than asked for: Linux caps the request at a system limit
  // and doubles it, so 32768 usually reads back as 65536. Only the size read back decides.
  if (get_int_option(sock, SO_SNDBUF, &current) != 0) {
    fen_errout("fen_set_so_sndbuf: cannot getsockopt():%s\n", std::strerror(errno));
    return -1;
  }
  if (current < kDesiredSendBuffer) {
    fen_errout("fen_set_so_sndbuf: cannot set SO_SNDBUF to %d ( now %d )\n", kDesiredSendBuffer, current);
    return -1;
  }
  fen_errout_verbose("fen_set_so_sndbuf: SO_SNDBUF is set %d. desired:%d\n", current, kDesiredSendBuffer);
  return 0;
}

// Linux, like Windows Sockets, does not let the send low-water mark be changed: the first step fails.
int32_t fen_set_so_sndlowat(int32_t sock) {
  int desired = kDesiredSendLowWater;
  if (setsockopt(sock, SOL_SOCKET, SO_SNDLOWAT, &desired, sizeof desired) != 0) {
    fen_os_record_error();
    fen_errout_verbose("cannot setsockopt(SO_SNDLOWAT):%s\n", std::strerror(errno));
    return -1;
  }
  // Reached only where the system accepts the option; the value is then checked as for the send
  // buffer.
  int current = 0;
  if (get_int_option(sock, SO_SNDLOWAT, &current) != 0) {
    fen_errout("cannot getsockopt(SO_SNDLOWAT):%s\n", std::strerror(errno));
    return -1;
  }
  if (current < kDesiredSendLowWater) {
    fen_errout("cannot set SO_SNDLOWAT to %d\n", kDesiredSendLowWater);
    return -1;
  }
  return 0;
}

// Reading SO_ERROR also clears it, so a second call after a failed connect can return 0; the
// caller must keep the first answer.
int32_t fen_socket_connect_error(int32_t sock) {
  int error = 0;
  socklen_t length = sizeof error;
  // If the query itself fails, its own errno is reported as the connect error.
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0) return 0;
  // fen_os_record_error takes its input from errno, so the error is put there first; ECONNREFUSED
  // comes back as 10061.
  errno = error;
  fen_os_record_error();
  return fen_wsa_get_last_error();
}
