// The counting operations, one per event.
#include "fen/lib/stat.h"

#include "fen/lib/conn.h"
#include "fen/lib/tcp.h"

namespace {
// Keeps the library-wide totals and raises them together with the counters held in contexts and
// connections. An event reported with a connection finds its context through rec->ctx, so both
// pointers must be valid; nothing here tests them. Operations and the bytes they move are counted
// by separate calls, so a caller that wants both must make both.
fen_stat_global global_stats;
}

// Points at the live block, not a snapshot: later events show through the same pointer.
const fen_stat_global* fen_stat_get() { return &global_stats; }

void fen_stat_set_start_time(uint32_t seconds) { global_stats.start_time = seconds; }

void fen_stat_conn_alloc() {
  ++global_stats.conns_taken;
  ++global_stats.conns_in_use;
}

void fen_stat_conn_free() {
  ++global_stats.conns_released;
  // The unsigned count would wrap to 4294967295 on a release with no matching take. conns_released
  // still counts such a release, so taken minus released need not equal conns_in_use.
  if (global_stats.conns_in_use > 0) --global_stats.conns_in_use;
}

// Closing leaves conns_in_use alone; only fen_stat_conn_free lowers it.
void fen_stat_conn_close() { ++global_stats.closes; }

void fen_stat_set_keys(tcpcontext* ctx) {
  ++ctx->stat.key_settings;
  ++global_stats.key_settings;
}

void fen_stat_recv(fen_conn* rec) {
  ++rec->stat.reads;
  ++rec->ctx->stat.reads;
  ++global_stats.reads;
}

// Errors go to the context and the totals only, as fen_stat_conn has no field for them.
void fen_stat_recv_error(fen_conn* rec) {
  ++rec->ctx->stat.read_errors;
  ++global_stats.read_errors;
}

void fen_stat_recv_bytes(int32_t count, fen_conn* rec) {
  // A negative count must not reach the cast: -1 would become 2^64 - 1 and take one off each
  // total.
  if (count < 0) return;
  rec->stat.bytes_received += static_cast<uint64_t>(count);
  rec->ctx->stat.bytes_received += static_cast<uint64_t>(count);
  global_stats.bytes_received += static_cast<uint64_t>(count);
}

void fen_stat_send(fen_conn* rec) {
  ++rec->stat.sends;
  ++rec->ctx->stat.sends;
  ++global_stats.sends;
}

void fen_stat_send_error(fen_conn* rec) {
  ++rec->ctx->stat.send_errors;
  ++global_stats.send_errors;
}

void fen_stat_send_bytes(int32_t count, fen_conn* rec) {
  if (count < 0) return;
  rec->stat.bytes_sent += static_cast<uint64_t>(count);
  rec->ctx->stat.bytes_sent += static_cast<uint64_t>(count);
  global_stats.bytes_sent += static_cast<uint64_t>(count);
}

// Counts queued writes, whatever their size; bytes are added by fen_stat_send_bytes.
void fen_stat_conn_write(fen_conn* rec) {
  ++rec->stat.writes_queued;
  ++rec->ctx->stat.writes_queued;
  ++global_stats.writes_queued;
}

void fen_stat_tcpcontext_create() { ++global_stats.tcpcontexts_created; }
void fen_stat_tcpcontext_cleanup() { ++global_stats.tcpcontexts_cleaned_up; }

void fen_stat_accept_error(tcpcontext* ctx) {
  ++ctx->stat.accept_errors;
  ++global_stats.accept_errors;
}

void fen_stat_accept(tcpcontext* ctx) {
  ++ctx->stat.accepts;
  ++global_stats.accepts;
}

void fen_stat_conn_timeout(tcpcontext* ctx) {
  ++ctx->stat.inactivity_timeouts;
  ++global_stats.inactivity_timeouts;
}

void fen_stat_connect_error(tcpcontext* ctx) {
  ++ctx->stat.connect_errors;
  ++global_stats.connect_errors;
}

void fen_stat_connect(tcpcontext* ctx) {
  ++ctx->stat.connects;
  ++global_stats.connects;
}

// Kept apart from fen_stat_connect: neither call raises the other's counter.
void fen_stat_tcpcontext_connect(tcpcontext* ctx) {
  ++ctx->stat.conns_opened_by_connect;
  ++global_stats.conns_opened_by_connect;
}

void fen_stat_log_open() { ++global_stats.log_files_opened; }
