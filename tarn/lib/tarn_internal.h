// The Tarn library's internal records and operations, shared by its modules and by the tests.
#pragma once

#include <cstdint>

#include "tarn/lib/os.h"
#include "tarn/lib/pool.h"
#include "tarn/lib/tarn.h"

struct tarn_conn;

// Receive parser: consumes complete records from the unread bytes, returns the count consumed
// (0 = wait for more) or a negative number that closes the connection with reason 6.
using tarn_parser_fn = int32_t (*)(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
// Send-copy: appends one record to the send buffer; bytes taken (header included) or a code.
using tarn_send_fn = int32_t (*)(tarn_conn* conn, const uint8_t* data, uint32_t length);
// Commit: frames a body already placed after the header room at the send buffer's write position.
using tarn_commit_fn = int32_t (*)(tarn_conn* conn, uint32_t length);

inline constexpr uint32_t TARN_NONE = 0xFFFFFFFFu;

// Connection states.
inline constexpr uint8_t TARN_STATE_NEW = 0;
inline constexpr uint8_t TARN_STATE_HELLO_SENT = 1;
inline constexpr uint8_t TARN_STATE_AWAIT_HELLO = 2;
inline constexpr uint8_t TARN_STATE_ESTABLISHED = 3;

// Closing flags.
inline constexpr uint8_t TARN_CLOSING_NONE = 0;
inline constexpr uint8_t TARN_CLOSING_SEND_FAILED = 1;
inline constexpr uint8_t TARN_CLOSING_SHUTDOWN = 2;

struct tarn_slot {
  tarn_conn* conn;
  int64_t idle_timeout;
  int64_t last_activity;
  tarn_parser_fn parser;
  // The user area follows, padded to keep the next slot aligned.
};

struct tarn_slots {
  tarn_buffer* receive;
  tarn_buffer* send;
  uint8_t* states;
  uint32_t state_size;
  tarn_pool slot_pool;
  uint32_t count;
  uint32_t user_bytes;
};

struct tarn_context {
  tarn_sock listener;
  int64_t idle_timeout;
  uint32_t receive_bytes;
  uint32_t send_bytes;
  int32_t accepts_per_pass;
  uint32_t kind;
  tarn_send_fn send_copy;
  tarn_commit_fn commit;
  tarn_record_callback on_record;
  tarn_established_callback on_established;
  tarn_close_callback on_close;
  const tarn_suite* suite;
  void* suite_context;
  tarn_slots slots;
};

struct tarn_conn {
  tarn_context* context;
  uint32_t slot;
  uint32_t second;
  uint16_t serial;
  uint8_t state;
  uint8_t closing;
  uint8_t peer_ip[4];
  uint16_t peer_port;
  uint8_t send_shut;  // the sending side was shut down after the queued bytes left
  uint32_t pending;
  tarn_sock socket;
};

// The process-wide tables.
struct tarn_tables {
  tarn_pool contexts;
  tarn_poll_table context_poll;
  tarn_pool conns;
  tarn_poll_table conn_poll;
  tarn_conn** pending;
  uint32_t pending_count;
  uint32_t pending_capacity;
  // The serial clock lives as long as the process, across tarn_finish and tarn_init.
  uint32_t serial_second;
  uint16_t next_serial;
  bool serial_clock_set;
};

extern tarn_tables tarn_lib;
// Second of the last once-per-second step; not reset by tarn_init.
extern int64_t tarn_poll_clock;

// Connections.
tarn_conn* tarn_conn_lookup(uint32_t second, uint32_t serial_index);
tarn_handle tarn_conn_handle(const tarn_conn* conn);
bool tarn_conn_still(const tarn_conn* conn, tarn_handle handle);
int32_t tarn_conn_close(tarn_conn* conn, int32_t reason);
tarn_conn* tarn_conn_alloc(tarn_context* context);
tarn_conn* tarn_conn_record_alloc();
void tarn_conn_record_free(tarn_conn* conn);
void tarn_conn_set_socket(tarn_conn* conn, tarn_sock socket);
void tarn_conn_finalize(void* slot);
tarn_slot* tarn_conn_slot(const tarn_conn* conn);
tarn_buffer* tarn_conn_receive_buffer(const tarn_conn* conn);
tarn_buffer* tarn_conn_send_buffer(const tarn_conn* conn);
void* tarn_conn_cipher_state(const tarn_conn* conn);
uint8_t* tarn_slot_user_area(tarn_slot* slot);

// Handshake driver.
int32_t tarn_conn_send_hello(tarn_conn* conn);
int32_t tarn_conn_accept_hello(uint32_t second, uint32_t serial_index, const uint8_t* payload, uint32_t length);

// Contexts.
bool tarn_context_is_valid(const tarn_context* context);
// False for a context with a suite whose kind has no enciphered form, such as raw, the kind it is
// made with.
bool tarn_context_kind_usable(const tarn_context* context);
tarn_context* tarn_context_alloc();
void tarn_context_free(tarn_context* context);
void tarn_context_finalize(void* context);
bool tarn_slots_create(tarn_slots* slots, uint32_t count, uint32_t receive_bytes, uint32_t send_bytes,
                       uint32_t state_size, uint32_t user_bytes);
void tarn_slots_destroy(tarn_slots* slots);
tarn_slot* tarn_slot_alloc(tarn_slots* slots);

// Poll pass.
int32_t tarn_conn_flush(tarn_conn* conn);
int32_t tarn_conn_flush_or_queue(tarn_conn* conn);
void tarn_conn_queue_write(tarn_conn* conn);
void tarn_conns_flush_pending(int32_t (*flush)(tarn_conn*));
int32_t tarn_conns_poll_read(int64_t now, int32_t timeout_ms, void (*read)(int64_t, tarn_conn*));
int32_t tarn_conns_for_each(int64_t now, void (*fn)(int64_t, tarn_conn*));
void tarn_contexts_poll_accept(int32_t timeout_ms, void (*accept)(tarn_context*));
void tarn_context_accept(tarn_context* context);
int tarn_context_accept_one(tarn_context* context);
void tarn_conn_read(int64_t now, tarn_conn* conn);
void tarn_conn_check_idle(int64_t now, tarn_conn* conn);

// Record callback installed until the application gives one.
int32_t tarn_noop_callback(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);

// Server side for tests: the library has no operation that opens a listening context. The
// socket must be bound and listening; it becomes non-blocking and the context owns it.
int tarn_test_context_listen(tarn_context* context, tarn_sock listening_socket);
tarn_established_callback tarn_test_context_set_established_callback(tarn_context* context,
                                                                    tarn_established_callback callback);
