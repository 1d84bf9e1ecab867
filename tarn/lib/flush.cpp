// Sending: the flush of one connection and the pending-write list of connections with bytes left.
#include "tarn/lib/tarn_internal.h"

// Moves bytes from a connection's send buffer to its socket and remembers which connections still
// have some left. A flush returns the bytes still held or an error code, and a positive result is
// what keeps a connection in the pending array of tarn_lib. Each queued connection stores its own
// index in conn->pending, with TARN_NONE meaning not queued, so the array and that field must
// change together.
int32_t tarn_conn_flush(tarn_conn* conn) {
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  int sent = tarn_sock_send(conn->socket, buffer->read, tarn_buffer_held(buffer));
  // A full socket or a shortage of system buffers counts as zero bytes sent, so the data stays for
  // a later flush. Other errors drop the buffered bytes and mark the connection as closing.
  if (sent < 0) {
    const int32_t error = tarn_last_error();
    if (error != TARN_E_WOULD_BLOCK && error != TARN_E_NO_BUFFERS) {
      tarn_buffer_reset(buffer);
      conn->closing = TARN_CLOSING_SEND_FAILED;
      return error;
    }
    sent = 0;
  }
  buffer->read += sent;
  const uint32_t left = tarn_buffer_held(buffer);
  // The send side is shut only once the buffer is empty, so bytes queued before the shutdown still
  // go out. send_shut keeps it to one call.
  if (left == 0 && conn->closing == TARN_CLOSING_SHUTDOWN && conn->send_shut == 0) {
    tarn_sock_shutdown_send(conn->socket);
    conn->send_shut = 1;
  }
  return static_cast<int32_t>(left);
}

int32_t tarn_conn_flush_or_queue(tarn_conn* conn) {
  const int32_t left = tarn_conn_flush(conn);
  if (left > 0) tarn_conn_queue_write(conn);
  return left;
}

// Entries of connections freed while queued are empty; they are squeezed out before the list
// could run past its end.
void tarn_conn_queue_write(tarn_conn* conn) {
  if (conn->pending != TARN_NONE) return;
  // With capacity 3, the entries A, null, B become A, B; B's index drops to 1 and the new
  // connection takes index 2.
  if (tarn_lib.pending_count == tarn_lib.pending_capacity) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < tarn_lib.pending_count; ++i) {
      tarn_conn* queued = tarn_lib.pending[i];
      if (queued == nullptr) continue;
      tarn_lib.pending[kept] = queued;
      queued->pending = kept++;
    }
    for (uint32_t i = kept; i < tarn_lib.pending_count; ++i) tarn_lib.pending[i] = nullptr;
    tarn_lib.pending_count = kept;
    if (kept == tarn_lib.pending_capacity) return;
  }
  tarn_lib.pending[tarn_lib.pending_count] = conn;
  conn->pending = tarn_lib.pending_count++;
}

void tarn_conns_flush_pending(int32_t (*flush)(tarn_conn*)) {
  if (tarn_lib.pending_count == 0) return;
  uint32_t kept = 0;
  const uint32_t count = tarn_lib.pending_count;
  // kept never passes i, so survivors move down without overwriting unvisited entries. If A drains
  // and B does not, B moves to index 0 and the count becomes 1.
  for (uint32_t i = 0; i < count; ++i) {
    tarn_conn* conn = tarn_lib.pending[i];
    if (conn == nullptr) continue;
    tarn_lib.pending[i] = nullptr;
    if (flush(conn) > 0) {
      tarn_lib.pending[kept] = conn;
      conn->pending = kept++;
    } else {
      conn->pending = TARN_NONE;
    }
  }
  tarn_lib.pending_count = kept;
}
