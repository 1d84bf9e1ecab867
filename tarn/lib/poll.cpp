// tarn_poll: once per new second the accept and idle steps, then in every call the flush of the
// pending writes and the read of every readable connection.
#include "tarn/lib/framing.h"
#include "tarn/lib/tarn_internal.h"

namespace {

// Drives the library from the caller's thread: tarn_poll accepts connections, ends idle ones,
// flushes pending writes and hands received bytes to each connection's parser. The index of a
// context or connection in its pool is also its index in the matching poll table, which is how a
// walk over a pool finds the reported bits. Callbacks may close connections or end a context in
// mid-step, so the code checks handles and contexts again after each one.
uint32_t ContextIndex(const tarn_context* context) { return tarn_pool_index_of(&tarn_lib.contexts, context); }
uint32_t RecordIndex(const tarn_conn* conn) { return tarn_pool_index_of(&tarn_lib.conns, conn); }

}  // namespace

int32_t tarn_poll(int32_t timeout_ms) {
  if (!tarn_pool_is_created(&tarn_lib.conns)) return 0;
  const int64_t now = tarn_time_seconds();
  // Compares whole seconds, so further calls within the same second skip both steps. The clock is
  // stored first, so a nested tarn_poll from a callback does not repeat them.
  if (tarn_poll_clock < now) {
    tarn_poll_clock = now;
    // Polls the listeners without waiting; the caller's time-out is spent only in the read step.
    tarn_contexts_poll_accept(0, tarn_context_accept);
    tarn_conns_for_each(now, tarn_conn_check_idle);
  }
  // Flushing comes before the read step, which may wait, so that pending bytes are not held back
  // by that wait.
  tarn_conns_flush_pending(tarn_conn_flush);
  return tarn_conns_poll_read(now, timeout_ms, tarn_conn_read);
}

void tarn_contexts_poll_accept(int32_t timeout_ms, void (*accept)(tarn_context*)) {
  // The result needs no check: the walk below goes by the reported bits, and a failed group has
  // none set.
  tarn_poll_all(tarn_lib.context_poll.entries, tarn_lib.context_poll.count, timeout_ms);
  for (tarn_pool_iter it = tarn_pool_begin(&tarn_lib.contexts); tarn_pool_has_next(&it);) {
    auto* context = static_cast<tarn_context*>(tarn_pool_next(&it));
    const uint32_t index = ContextIndex(context);
    if (index < tarn_lib.context_poll.count && (tarn_lib.context_poll.entries[index].reported & TARN_POLL_READ))
      accept(context);
  }
}

void tarn_context_accept(tarn_context* context) {
  // The limit keeps one busy listener from holding up the rest of the pass. The context is tested
  // each time because the callback of the previous accept may have ended it.
  for (int32_t i = 0; i < context->accepts_per_pass; ++i) {
    if (!tarn_context_is_valid(context) || !tarn_context_accept_one(context)) return;
  }
}

// Returns 1 when the pass may try another accept and 0 when it should stop.
int tarn_context_accept_one(tarn_context* context) {
  uint8_t ip[4] = {};
  uint16_t port = 0;
  const tarn_sock socket = tarn_sock_accept(context->listener, ip, &port);
  // Tested after the accept, so the waiting connection leaves the queue and is closed; left there,
  // it would keep the listener readable.
  if (!tarn_context_kind_usable(context)) {
    if (socket == TARN_SOCK_NONE) return 0;
    tarn_sock_close(socket);
    tarn_set_error(TARN_E_BAD_CONFIG);
    return 1;
  }
  tarn_conn* conn = tarn_conn_alloc(context);
  if (conn == nullptr) {
    // No record owns this socket yet, so it must be closed here or its descriptor would leak.
    if (socket != TARN_SOCK_NONE) tarn_sock_close(socket);
    tarn_set_error(TARN_E_NO_CONNECTION);
    return 0;
  }
  if (socket == TARN_SOCK_NONE) {
    tarn_conn_close(conn, TARN_CLOSE_LOCAL_FAILURE);
    return 0;
  }
  tarn_sock_set_nonblocking(socket);
  tarn_conn_set_socket(conn, socket);
  for (int i = 0; i < 4; ++i) conn->peer_ip[i] = ip[i];
  conn->peer_port = port;
  tarn_sock_set_rcvbuf(socket, context->receive_bytes);
  tarn_sock_set_sndbuf(socket, context->send_bytes);
  // Without a suite there is no handshake: the connection is established at once and gets the
  // plain parser for the context's kind.
  if (context->suite == nullptr) {
    conn->state = TARN_STATE_ESTABLISHED;
    tarn_conn_slot(conn)->parser = tarn_plain_parser_for_kind(context->kind);
    if (context->on_established != nullptr) {
      // Taken before the callback, which may close the connection; afterwards the handle tells
      // whether the record is still the same connection.
      const tarn_handle handle = tarn_conn_handle(conn);
      const int32_t verdict = context->on_established(handle.second, handle.serial_index);
      // The context is tested before the connection is touched. If it is gone, the pass ends.
      if (!tarn_context_is_valid(context)) return 0;
      if (verdict < 0 && tarn_conn_still(conn, handle)) tarn_conn_close(conn, TARN_CLOSE_LOCAL_FAILURE);
    }
    return 1;
  }
  if (tarn_conn_send_hello(conn) < 0) {
    tarn_set_error(TARN_E_HELLO_NOT_SENT);
    tarn_conn_close(conn, TARN_CLOSE_LOCAL_FAILURE);
    return 1;
  }
  conn->state = TARN_STATE_HELLO_SENT;
  return 1;
}

void tarn_conn_check_idle(int64_t now, tarn_conn* conn) {
  tarn_slot* slot = tarn_conn_slot(conn);
  // The limit itself is still allowed: with a time-out of 30 and last activity at 100, the
  // connection closes at 131, not at 130.
  if (now - slot->last_activity > slot->idle_timeout) {
    // A shutdown whose bytes never left is no clean close: report it as a failed send.
    if (conn->closing == TARN_CLOSING_SHUTDOWN && tarn_buffer_held(tarn_conn_send_buffer(conn)) > 0)
      conn->closing = TARN_CLOSING_SEND_FAILED;
    tarn_conn_close(conn, TARN_CLOSE_IDLE);
    return;
  }
  // A closing connection stays until its send buffer is empty and then closes with the reason kept
  // in closing.
  if (conn->closing != TARN_CLOSING_NONE && tarn_buffer_held(tarn_conn_send_buffer(conn)) == 0)
    tarn_conn_close(conn, conn->closing);
}

int32_t tarn_conns_for_each(int64_t now, void (*fn)(int64_t, tarn_conn*)) {
  int32_t count = 0;
  for (tarn_pool_iter it = tarn_pool_begin(&tarn_lib.conns); tarn_pool_has_next(&it);) {
    fn(now, static_cast<tarn_conn*>(tarn_pool_next(&it)));
    ++count;
  }
  return count;
}

int32_t tarn_conns_poll_read(int64_t now, int32_t timeout_ms, void (*read)(int64_t, tarn_conn*)) {
  tarn_poll_all(tarn_lib.conn_poll.entries, tarn_lib.conn_poll.count, timeout_ms);
  int32_t count = 0;
  for (tarn_pool_iter it = tarn_pool_begin(&tarn_lib.conns); tarn_pool_has_next(&it);) {
    auto* conn = static_cast<tarn_conn*>(tarn_pool_next(&it));
    const uint32_t index = RecordIndex(conn);
    if (index < tarn_lib.conn_poll.count && (tarn_lib.conn_poll.entries[index].reported & TARN_POLL_READ)) {
      // A callback that frees records and takes new ones can bring the walk back past this
      // connection; its readiness is spent once it is read.
      tarn_lib.conn_poll.entries[index].reported &= static_cast<uint16_t>(~TARN_POLL_READ);
      read(now, conn);
      ++count;
    }
  }
  return count;
}

void tarn_conn_read(int64_t now, tarn_conn* conn) {
  tarn_buffer* buffer = tarn_conn_receive_buffer(conn);
  uint32_t room = tarn_buffer_room(buffer);
  // Compaction waits until no space is left after write, so a read that still has room moves no
  // bytes.
  if (room == 0) {
    tarn_buffer_compact(buffer);
    room = tarn_buffer_room(buffer);
  }
  const int got = tarn_sock_recv(conn->socket, buffer->write, room);
  // Nothing to read after all is no reason to close a healthy connection.
  if (got < 0 && tarn_last_error() == TARN_E_WOULD_BLOCK) return;
  // Zero means that the peer has ended its sending; it is closed with the same reason as a receive
  // error.
  if (got <= 0) {
    tarn_conn_close(conn, TARN_CLOSE_BROKEN);
    return;
  }
  buffer->write += got;
  const tarn_handle handle = tarn_conn_handle(conn);
  const int32_t consumed = tarn_conn_slot(conn)->parser(handle.second, handle.serial_index, buffer->read,
                                                        tarn_buffer_held(buffer));
  // A handshake failure inside the parser has already closed the connection; a callback may have
  // ended it with its context.
  if (!tarn_conn_still(conn, handle)) return;
  // Only consumed bytes count as activity, so a peer that never completes a unit still times out.
  // With 50 bytes held and 30 consumed, 20 stay for the next call; zero consumed keeps them all.
  if (consumed > 0) {
    tarn_conn_slot(conn)->last_activity = now;
    buffer->read += consumed;
  } else if (consumed < 0) {
    tarn_conn_close(conn, TARN_CLOSE_PARSER);
  }
}
