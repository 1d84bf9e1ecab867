// Activity counters: library-wide, per tcp context and per connection. They wrap silently.
#pragma once

#include <cstdint>

// Defines counter blocks for three levels and the calls that raise them. Traffic is counted at
// every level, errors, accepts and connects per context and in total, and closes, log files and
// the taking and releasing of connections in total only. The calls take connections and contexts
// by pointer, so forward declarations are enough here.
struct fen_conn;
struct tcpcontext;

// start_time is set rather than counted. A new field also needs a call that raises it.
struct fen_stat_global {
  uint32_t start_time;  // library clock seconds at start-up
  uint64_t bytes_received;
  uint64_t bytes_sent;
  uint64_t reads;
  uint64_t read_errors;
  uint64_t sends;
  uint64_t send_errors;
  uint64_t accepts;
  uint64_t accept_errors;
  uint64_t connects;
  uint64_t connect_errors;
  uint64_t conns_released;
  uint64_t conns_taken;
  uint64_t closes;
  uint64_t writes_queued;
  uint64_t key_settings;
  uint64_t tcpcontexts_created;
  uint64_t tcpcontexts_cleaned_up;
  uint64_t conns_opened_by_connect;
  uint64_t inactivity_timeouts;
  uint64_t log_files_opened;
  // The one counter that also falls; it is held at 0 instead of going below.
  uint32_t conns_in_use;
};

// Each field has a namesake in fen_stat_global that the same call raises by the same amount, so a
// new context counter should be added in both places.
struct fen_stat_tcpcontext {
  uint64_t bytes_received;
  uint64_t bytes_sent;
  uint64_t key_settings;
  uint64_t reads;
  uint64_t read_errors;
  uint64_t sends;
  uint64_t send_errors;
  uint64_t accepts;
  uint64_t accept_errors;
  uint64_t connects;
  uint64_t connect_errors;
  uint64_t writes_queued;
  uint64_t inactivity_timeouts;
  uint64_t conns_opened_by_connect;
};

// The traffic of one connection; a failed read or send shows only in its context and the totals.
struct fen_stat_conn {
  uint64_t bytes_received;
  uint64_t bytes_sent;
  uint64_t writes_queued;
  uint64_t reads;
  uint64_t sends;
};

const fen_stat_global* fen_stat_get();

void fen_stat_set_start_time(uint32_t seconds);
void fen_stat_conn_alloc();
void fen_stat_conn_free();
void fen_stat_conn_close();
void fen_stat_set_keys(tcpcontext* ctx);
void fen_stat_recv(fen_conn* rec);
void fen_stat_recv_error(fen_conn* rec);
// A negative count is ignored, so a failed call's result adds nothing.
void fen_stat_recv_bytes(int32_t count, fen_conn* rec);
void fen_stat_send(fen_conn* rec);
void fen_stat_send_error(fen_conn* rec);
void fen_stat_send_bytes(int32_t count, fen_conn* rec);
void fen_stat_conn_write(fen_conn* rec);
void fen_stat_tcpcontext_create();
void fen_stat_tcpcontext_cleanup();
void fen_stat_accept_error(tcpcontext* ctx);
void fen_stat_accept(tcpcontext* ctx);
void fen_stat_conn_timeout(tcpcontext* ctx);
void fen_stat_connect_error(tcpcontext* ctx);
void fen_stat_connect(tcpcontext* ctx);
void fen_stat_tcpcontext_connect(tcpcontext* ctx);
void fen_stat_log_open();
