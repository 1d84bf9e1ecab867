// The poll: release closed connections, watch the sockets, run every connection's I/O pass, accept
// on server contexts and close idle connections. Called once by every heartbeat.
#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/fen.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"
#include "fen/lib/tcp.h"
#include "fen/lib/vec.h"

namespace {

// Drives all tcp traffic in one pass. Closed connections are released or kept for draining while
// the descriptor sets are filled, then select runs, and each remaining connection is either closed
// as idle or given its I/O pass. Listeners are served after that, so a new connection gets its
// first I/O in the next poll. This loop carries each of those walks and bears the release of the
// visited element, but not of the one after it.
template <class T, class Visit>
void for_each_in_pool(int32_t pool, Visit visit) {
  // The next element is taken first: a visit may release the element it stands on.
  for (auto* item = static_cast<T*>(fen_array_first(pool)); item != nullptr;) {
    auto* next = static_cast<T*>(fen_array_next(pool, item));
    visit(item);
    item = next;
  }
}

bool is_inactive(const fen_conn* rec, int32_t now) {
  // With now 1000 and timeout 30 the limit is 970: last activity at 969 is too old, at 970 it is
  // not. The unsigned subtraction avoids signed overflow for extreme timeouts.
  auto limit = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(rec->timeout));
  return rec->last_activity < limit;
}

bool has_output(const fen_conn* rec) { return fen_buf_len(&rec->wb) > 0 || fen_buf_len(&rec->ewb) > 0; }

// Step 3 for one connection: release drained or timed-out closed connections, fill the sets.
void prepare(fen_conn* rec, int32_t now) {
  if (rec->closed) {
    // Nothing is left to send, so the record can go. If the cipher setup is still pending, it is
    // freed with 0 and no close reason.
    if (!has_output(rec)) {
      if (fen_conn_cipher_pending(rec)) {
        conn_free(rec, 0, -1);
        fen_errout_verbose("tcp.c: conn_free(c,0) and continue 1.\n");
      } else {
        conn_free(rec, 1, FEN_CLOSE_DRAINED);
        fen_errout_verbose("tcp.c: conn_free(c,1) and continue 1.\n");
      }
      return;
    }
    // Output remains and the timeout has not passed, so the record is kept for a later poll.
    if (!is_inactive(rec, now)) {
      if (fen_buf_len(&rec->ewb) > 0) {
        fen_errout_verbose(
            "tcp.c: check if I can write/read some data to client while closed_flag is true.. ser:%d.\n",
            rec->serial);
        fen_fdset_add_write(rec->sock);
        fen_fdset_add_read(rec->sock);
      }
      return;
    }
    fen_errout_verbose("tcp.c: absolute close_timeout for ser:%d! calling closewatcher 2.\n", rec->serial);
    conn_free(rec, 1, FEN_CLOSE_TIMEOUT);
    fen_errout_verbose("tcp.c: conn_free(c,1) and continue 2.\n");
    return;
  }
  if (fen_buf_len(&rec->ewb) > 0 || (rec->ctx->nonblock_connect && !rec->connected)) fen_fdset_add_write(rec->sock);
  // A full buffer is not watched for reading. The data waits in the kernel, and TCP slows the
  // sender down.
  if (fen_buf_space(&rec->erb) > 0) fen_fdset_add_read(rec->sock);
}

}  // namespace

void fen_tcp_poll() {
  const int32_t now = fen_time_sec();
  const int32_t conn_pool = fen_conn_pool();
  const int32_t ctx_pool = fen_tcpcontext_pool();

  // select overwrites the sets with its results, so they are built anew at each poll.
  fen_fdset_clear();
  for_each_in_pool<tcpcontext>(ctx_pool, [](tcpcontext* ctx) {
    if (ctx->server) fen_fdset_add_read(ctx->listen_sock);
  });
  for_each_in_pool<fen_conn>(conn_pool, [now](fen_conn* rec) { prepare(rec, now); });

  int32_t read_count = 0;
  int32_t write_count = 0;
  fen_select(fen_socket_count_hint(), &read_count, &write_count);

  for_each_in_pool<fen_conn>(conn_pool, [&](fen_conn* rec) {
    if (is_inactive(rec, now)) {
      fen_errout_verbose("Warning:4105 connection timeout. fd:%d sec:%d\n", rec->sock, rec->timeout);
      fen_conn_close(rec, rec->serial);
      fen_stat_conn_timeout(rec->ctx);
      return;
    }
    // The sets mean something only after select has reported a ready socket, hence the count is
    // tested first. fen_conn_io is called even when both answers are 0.
    int readable = read_count > 0 && fen_fdset_is_readable(rec->sock);
    int writable = write_count > 0 && fen_fdset_is_writable(rec->sock);
    fen_conn_io(rec, readable, writable);
  });

  if (read_count > 0) {
    for_each_in_pool<tcpcontext>(ctx_pool, [](tcpcontext* ctx) {
      if (ctx->server && fen_fdset_is_readable(ctx->listen_sock)) tcpcontext_try_accept(ctx);
    });
  }
  for_each_in_pool<tcpcontext>(ctx_pool, [](tcpcontext* ctx) {
    if (ctx->circ_pool >= 0) fen_circ_check_timeout(ctx);
  });
}
