// The socket error of the last failing call, kept per thread as a Windows Sockets number, and its
// text for the log.
#include <cerrno>
#include <cstring>

#include "fen/lib/osdep.h"

namespace {

thread_local int32_t wsa_error = 0;
thread_local int saved_errno = 0;
char error_text[64];

int32_t wsa_number(int error) {
  switch (error) {
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EAGAIN: return FEN_WSAEWOULDBLOCK;
    // A non-blocking connect under way is reported as "would block", as Windows Sockets does.
    case EINPROGRESS: return FEN_WSAEWOULDBLOCK;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case EOPNOTSUPP: return 10045;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return FEN_WSAECONNRESET;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case EPIPE: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return FEN_WSAECONNREFUSED;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    default: return error == 0 ? 0 : 10022;
  }
}

}  // namespace

void fen_os_record_error() {
  saved_errno = errno;
  wsa_error = wsa_number(saved_errno);
}

void fen_os_set_wsa_error(int32_t error) { wsa_error = error; }

int32_t fen_wsa_get_last_error() { return wsa_error; }

const char* fen_os_error_string() {
  fen_snprintf(error_text, sizeof error_text, "errno:'%s' WSAGetLastError:%d", std::strerror(saved_errno),
               static_cast<int>(wsa_error));
  return error_text;
}
