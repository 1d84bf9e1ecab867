// The library's one door to the operating system: TCP sockets over IPv4, their options, name
// resolution, readiness sets, the clock, the process id, random numbers and bounded formatting.
// Failures are the library's negative codes; the socket error of the last failing call is kept
// per thread as a Windows Sockets number (fen_wsa_get_last_error).
#pragma once

#include <cstddef>
#include <cstdint>

struct tcpcontext;

// Windows Sockets error numbers that the library and its callers look at.
enum : int32_t {
  FEN_WSAEWOULDBLOCK = 10035,
  FEN_WSAECONNRESET = 10054,
  FEN_WSAECONNREFUSED = 10061,
  FEN_WSANOTINITIALISED = 10093,
};

int32_t fen_osdep_init(int32_t unused1, int32_t unused2);
int32_t fen_osdep_fini();
int32_t fen_getpid();

int32_t fen_socket_create();
int32_t fen_socket_close(int32_t sock);
int32_t fen_socket_shutdown(int32_t sock);
int32_t fen_socket_set_nonblock(int32_t sock);
int32_t fen_socket_set_keepalive(int32_t sock);
int32_t fen_socket_set_reuseaddr(int32_t sock);
int32_t fen_socket_set_nodelay(int32_t sock);
int32_t fen_set_so_sndbuf(int32_t sock);
int32_t fen_set_so_sndlowat(int32_t sock);

int32_t fen_resolve_host(unsigned char address[4], const char* host);
int32_t fen_socket_bind(int32_t sock, const char* address, uint16_t port);
int32_t fen_socket_listen(int32_t sock);
int32_t fen_socket_connect(int32_t sock, const char* host, uint16_t port, unsigned char* remote_address,
                           uint32_t* remote_length, unsigned char* local_address, uint32_t* local_length,
                           uint16_t* local_port, tcpcontext* ctx);
int32_t fen_socket_get_local_addr(int32_t sock, unsigned char* address, uint32_t* length, uint16_t* port);
int32_t fen_socket_accept(int32_t listener, unsigned char* peer_address, uint32_t* peer_length, uint16_t* peer_port,
                          unsigned char* local_address, uint32_t* local_length, uint16_t* local_port,
                          tcpcontext* ctx);
// The error of a finished non-blocking connect: 0 when it succeeded, else the Windows Sockets number.
int32_t fen_socket_connect_error(int32_t sock);

int32_t fen_socket_recv(int32_t sock, void* buffer, int32_t length, int32_t* would_block);
int32_t fen_socket_send(int32_t sock, const void* bytes, int32_t length, int32_t* would_block);

// Readiness: two sets of at most 64 sockets each, filled between fen_fdset_clear and fen_select.
enum { FEN_FDSET_SIZE = 64 };
void fen_fdset_clear();
void fen_fdset_add_read(int32_t sock);
void fen_fdset_add_write(int32_t sock);
// Stores the ready counts of both sets (negative for an empty set) and returns the write count.
int32_t fen_select(int32_t socket_count_hint, int32_t* read_count, int32_t* write_count);
int32_t fen_fdset_is_readable(int32_t sock);
int32_t fen_fdset_is_writable(int32_t sock);
// Microseconds the readiness test may wait for a readable socket (0: never waits).
void fen_select_set_wait(int32_t microseconds);

// The library clock, refreshed by fen_update_time.
void fen_update_time();
int32_t fen_time_sec();
uint64_t fen_time_usec();
// The clock's source: seconds since 1970 and the milliseconds within the second.
typedef void (*fen_clock_source)(int32_t* seconds, int32_t* milliseconds);
// Replaces the clock's source (null: the system clock); tests give a virtual clock here.
void fen_os_set_clock(fen_clock_source source);

int fen_rand();
int fen_snprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "errno:'%s' WSAGetLastError:%d" of the last failing call, in one library-wide text.
const char* fen_os_error_string();
int32_t fen_wsa_get_last_error();
// Records the current errno as the last socket error; for the OS layer's files.
void fen_os_record_error();
void fen_os_set_wsa_error(int32_t wsa_error);

// Test hook: while on, the OS layer's start fails and sockets cannot be made.
void fen_os_fail_startup(int on);
// Whether the socket interface is started.
int fen_os_started();
