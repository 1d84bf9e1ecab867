// The error slot and the mapping of operating-system errors onto the library's codes.
#include <cerrno>

#include "tarn/lib/os.h"
#include "tarn/lib/tarn.h"

namespace {

// Keeps one error number per thread and translates it between three numberings. A failed system
// call leaves errno; tarn_os_store_errno turns it into a Windows Sockets number through kErrnos
// and puts that in the slot. tarn_last_error translates the slot through kCodes only when it is
// read. The slot may also hold one of the library's own codes, which are not positive and pass
// through unchanged.
thread_local int32_t g_last_error = 0;

// Pairs a positive Windows Sockets number with the library's negative code for it.
struct WsaCode {
  int32_t wsa;
  int32_t code;
};

// Numbers without a row here, such as kIntr, kBadF, kInval or kHostDown, come out of
// tarn_error_from_os as TARN_E_OTHER.
constexpr WsaCode kCodes[] = {
    {tarn_wsa::kSysNotReady, -1},     {tarn_wsa::kVerNotSupported, -2}, {tarn_wsa::kFault, -3},
    {tarn_wsa::kNotInitialised, -4},  {tarn_wsa::kMFile, -5},           {tarn_wsa::kAccess, -6},
    {tarn_wsa::kProcLim, -7},         {tarn_wsa::kNetDown, -8},         {tarn_wsa::kProtoType, -9},
    {tarn_wsa::kProtoNoSupport, -10}, {tarn_wsa::kSocktNoSupport, -11}, {tarn_wsa::kAfNoSupport, -12},
    {tarn_wsa::kConnReset, -13},      {tarn_wsa::kAddrNotAvail, -14},   {tarn_wsa::kHostUnreach, -15},
    {tarn_wsa::kNoBufs, -16},         {tarn_wsa::kNotSock, -17},        {tarn_wsa::kIsConn, -18},
    {tarn_wsa::kConnRefused, -19},    {tarn_wsa::kTimedOut, -20},       {tarn_wsa::kNetUnreach, -21},
    {tarn_wsa::kAddrInUse, -22},      {tarn_wsa::kInProgress, -23},     {tarn_wsa::kAlready, -24},
    {tarn_wsa::kNameTooLong, -25},    {tarn_wsa::kLoop, -26},           {tarn_wsa::kOpNotSupp, -27},
    {tarn_wsa::kWouldBlock, -28},     {tarn_wsa::kConnAborted, -29},    {tarn_wsa::kNotConn, -30},
    {tarn_wsa::kMsgSize, -31},        {tarn_wsa::kNoProtoOpt, -32},     {tarn_wsa::kShutdown, -33},
};

// Several errno values may share one number: EMFILE and ENFILE both become kMFile, so the way back
// to errno is not unique.
struct ErrnoWsa {
  int error_number;
  int32_t wsa;
};

// EPIPE is what a send on a socket whose sending side is shut down gives on Linux.
constexpr ErrnoWsa kErrnos[] = {
    {EINTR, tarn_wsa::kIntr},
    {EBADF, tarn_wsa::kBadF},
    {EACCES, tarn_wsa::kAccess},
    {EPERM, tarn_wsa::kAccess},
    {EFAULT, tarn_wsa::kFault},
    {EINVAL, tarn_wsa::kInval},
    {EMFILE, tarn_wsa::kMFile},
    {ENFILE, tarn_wsa::kMFile},
    {EAGAIN, tarn_wsa::kWouldBlock},
    {EINPROGRESS, tarn_wsa::kInProgress},
    {EALREADY, tarn_wsa::kAlready},
    {ENOTSOCK, tarn_wsa::kNotSock},
    {EDESTADDRREQ, tarn_wsa::kDestAddrReq},
    {EMSGSIZE, tarn_wsa::kMsgSize},
    {EPROTOTYPE, tarn_wsa::kProtoType},
    {ENOPROTOOPT, tarn_wsa::kNoProtoOpt},
    {EPROTONOSUPPORT, tarn_wsa::kProtoNoSupport},
    {ESOCKTNOSUPPORT, tarn_wsa::kSocktNoSupport},
    {EOPNOTSUPP, tarn_wsa::kOpNotSupp},
    {EPFNOSUPPORT, tarn_wsa::kPfNoSupport},
    {EAFNOSUPPORT, tarn_wsa::kAfNoSupport},
    {EADDRINUSE, tarn_wsa::kAddrInUse},
    {EADDRNOTAVAIL, tarn_wsa::kAddrNotAvail},
    {ENETDOWN, tarn_wsa::kNetDown},
    {ENETUNREACH, tarn_wsa::kNetUnreach},
    {ENETRESET, tarn_wsa::kNetReset},
    {ECONNABORTED, tarn_wsa::kConnAborted},
    {ECONNRESET, tarn_wsa::kConnReset},
    {ENOBUFS, tarn_wsa::kNoBufs},
    {ENOMEM, tarn_wsa::kNoBufs},
    {EISCONN, tarn_wsa::kIsConn},
    {ENOTCONN, tarn_wsa::kNotConn},
    {EPIPE, tarn_wsa::kShutdown},
    {ETIMEDOUT, tarn_wsa::kTimedOut},
    {ECONNREFUSED, tarn_wsa::kConnRefused},
    {ELOOP, tarn_wsa::kLoop},
    {ENAMETOOLONG, tarn_wsa::kNameTooLong},
    {EHOSTDOWN, tarn_wsa::kHostDown},
    {EHOSTUNREACH, tarn_wsa::kHostUnreach},
};

}  // namespace

int32_t tarn_os_get_error() { return g_last_error; }
void tarn_os_set_error(int32_t value) { g_last_error = value; }

int32_t tarn_wsa_from_errno(int error_number) {
  // EWOULDBLOCK may equal EAGAIN, as it does on Linux, or differ from it; testing it here covers
  // both cases without a second table row.
  if (error_number == EWOULDBLOCK) return tarn_wsa::kWouldBlock;
  for (const ErrnoWsa& e : kErrnos)
    if (e.error_number == error_number) return e.wsa;
  // Unknown errno values stay outside the Windows Sockets range and so map to -999.
  return error_number > 0 ? error_number : tarn_wsa::kInval;
}

// Call this straight after the failing call, before anything else can change errno. After a
// success errno means nothing: a zero would be stored as kInval.
void tarn_os_store_errno() { g_last_error = tarn_wsa_from_errno(errno); }

// For example, ECONNREFUSED is stored as kConnRefused, and this function turns that into -19.
int32_t tarn_error_from_os(int32_t code) {
  // Zero and negative values are already library codes. This test lets one slot carry both
  // numberings.
  if (code <= 0) return code;
  for (const WsaCode& c : kCodes)
    if (c.wsa == code) return c.code;
  return TARN_E_OTHER;
}

int32_t tarn_last_error() { return tarn_error_from_os(g_last_error); }
// Writes the same slot as tarn_os_set_error, so the later of two errors replaces the earlier one.
void tarn_set_error(int32_t code) { g_last_error = code; }

// Linux sockets need no start-up; the pair stays so that callers keep the library's calling order.
int tarn_socket_startup() { return 1; }
int tarn_socket_cleanup() { return 0; }
