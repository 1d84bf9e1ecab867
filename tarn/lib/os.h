// The Tarn OS layer: every socket call, the error slot, the poll emulation, random bytes and the
// clock. Nothing above this layer calls the operating system.
#pragma once

#include <cstdint>

using tarn_sock = int;
inline constexpr tarn_sock TARN_SOCK_NONE = -1;

// Windows Sockets error numbers, which the library's codes are made from.
namespace tarn_wsa {
inline constexpr int32_t kIntr = 10004;
inline constexpr int32_t kBadF = 10009;
inline constexpr int32_t kAccess = 10013;
inline constexpr int32_t kFault = 10014;
inline constexpr int32_t kInval = 10022;
inline constexpr int32_t kMFile = 10024;
inline constexpr int32_t kWouldBlock = 10035;
inline constexpr int32_t kInProgress = 10036;
inline constexpr int32_t kAlready = 10037;
inline constexpr int32_t kNotSock = 10038;
inline constexpr int32_t kDestAddrReq = 10039;
inline constexpr int32_t kMsgSize = 10040;
inline constexpr int32_t kProtoType = 10041;
inline constexpr int32_t kNoProtoOpt = 10042;
inline constexpr int32_t kProtoNoSupport = 10043;
inline constexpr int32_t kSocktNoSupport = 10044;
inline constexpr int32_t kOpNotSupp = 10045;
inline constexpr int32_t kPfNoSupport = 10046;
inline constexpr int32_t kAfNoSupport = 10047;
inline constexpr int32_t kAddrInUse = 10048;
inline constexpr int32_t kAddrNotAvail = 10049;
inline constexpr int32_t kNetDown = 10050;
inline constexpr int32_t kNetUnreach = 10051;
inline constexpr int32_t kNetReset = 10052;
inline constexpr int32_t kConnAborted = 10053;
inline constexpr int32_t kConnReset = 10054;
inline constexpr int32_t kNoBufs = 10055;
inline constexpr int32_t kIsConn = 10056;
inline constexpr int32_t kNotConn = 10057;
inline constexpr int32_t kShutdown = 10058;
inline constexpr int32_t kTimedOut = 10060;
inline constexpr int32_t kConnRefused = 10061;
inline constexpr int32_t kLoop = 10062;
inline constexpr int32_t kNameTooLong = 10063;
inline constexpr int32_t kHostDown = 10064;
inline constexpr int32_t kHostUnreach = 10065;
inline constexpr int32_t kProcLim = 10067;
inline constexpr int32_t kSysNotReady = 10091;
inline constexpr int32_t kVerNotSupported = 10092;
inline constexpr int32_t kNotInitialised = 10093;
inline constexpr int32_t kDiscon = 10101;
}  // namespace tarn_wsa

// The calling thread's error slot, holding a Windows Sockets number or a library code.
int32_t tarn_os_get_error();
void tarn_os_set_error(int32_t value);
// The Windows Sockets number of an errno value.
int32_t tarn_wsa_from_errno(int error_number);
// Stores the Windows Sockets number of the current errno in the slot.
void tarn_os_store_errno();

// Socket wrappers: each returns what its call returns (-1 or TARN_SOCK_NONE on failure, with the
// reason in the error slot).
tarn_sock tarn_sock_open();
int tarn_sock_connect(tarn_sock socket, const uint8_t ip[4], uint16_t port);
int tarn_sock_bind(tarn_sock socket, const uint8_t ip[4], uint16_t port);
int tarn_sock_close(tarn_sock socket);
int tarn_sock_shutdown_send(tarn_sock socket);
tarn_sock tarn_sock_accept(tarn_sock socket, uint8_t ip[4], uint16_t* port);
int tarn_sock_peer(tarn_sock socket, uint8_t ip[4], uint16_t* port);
int tarn_sock_recv(tarn_sock socket, void* buffer, uint32_t length);
int tarn_sock_send(tarn_sock socket, const void* data, uint32_t length);
int tarn_sock_set_nonblocking(tarn_sock socket);
int tarn_sock_set_rcvbuf(tarn_sock socket, uint32_t bytes);
int tarn_sock_set_sndbuf(tarn_sock socket, uint32_t bytes);

// Poll emulation.
inline constexpr uint16_t TARN_POLL_READ = 1;
inline constexpr uint16_t TARN_POLL_WRITE = 4;

struct tarn_poll_entry {
  tarn_sock socket;
  uint16_t requested;
  uint16_t reported;
};

struct tarn_poll_table {
  tarn_poll_entry* entries;
  uint32_t count;
};

tarn_poll_table tarn_poll_table_create(uint32_t count);
void tarn_poll_table_free(tarn_poll_table* table);
int tarn_poll_set(tarn_poll_entry* entries, uint32_t count, uint32_t index, tarn_sock socket,
                  const void* owner, uint16_t events);
// One select-like poll over at most 64 sockets per direction. A group without any socket is
// answered at once with 0.
int32_t tarn_poll_select(tarn_poll_entry* entries, uint32_t count, int32_t timeout_ms);
// The whole table in groups of 64, the time-out spread over the groups.
int32_t tarn_poll_all(tarn_poll_entry* entries, uint32_t count, int32_t timeout_ms);
// The time-out each group of a table of more than 64 entries gets.
int32_t tarn_poll_group_timeout(int32_t timeout_ms, uint32_t count);

// Random bytes from the operating system; nonzero on success.
int tarn_random_bytes(void* buffer, uint32_t count);

// The library's clock in seconds. Tests replace it; null restores the system clock.
using tarn_clock_fn = int64_t (*)();
int64_t tarn_time_seconds();
void tarn_set_clock(tarn_clock_fn clock);
