// Outgoing connections: a non-blocking TCP connect; a context with a suite then waits for the
// server's hello.
#include "tarn/lib/framing.h"
#include "tarn/lib/tarn_internal.h"

// Starts a TCP connect without waiting for it and returns the connection's handle, or the null
// handle on failure. The record and its slot are taken first, then the socket is opened, made
// non-blocking, registered for polling and connected. A plain context counts as established at
// once, even while the connect is still in progress, whereas one with a suite waits for the hello.
tarn_handle tarn_context_connect(tarn_context* context, const tarn_addr* address) {
  if (!tarn_context_is_valid(context)) {
    tarn_set_error(TARN_E_BAD_CONTEXT);
    return tarn_null_handle;
  }
  if (!tarn_context_kind_usable(context)) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    return tarn_null_handle;
  }
  tarn_conn* conn = tarn_conn_alloc(context);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_NO_CONNECTION);
    return tarn_null_handle;
  }
  const tarn_sock socket = tarn_sock_open();
  if (socket == TARN_SOCK_NONE) {
    tarn_conn_close(conn, TARN_CLOSE_LOCAL_FAILURE);
    return tarn_null_handle;
  }
  // Stored before the next step can fail, because tarn_conn_close closes the socket it finds in
  // the record.
  conn->socket = socket;
  if (tarn_sock_set_nonblocking(socket) != 0) {
    tarn_conn_close(conn, TARN_CLOSE_LOCAL_FAILURE);
    return tarn_null_handle;
  }
  tarn_sock_set_rcvbuf(socket, context->receive_bytes);
  tarn_sock_set_sndbuf(socket, context->send_bytes);
  tarn_conn_set_socket(conn, socket);
  static constexpr uint8_t kAnyAddress[4] = {0, 0, 0, 0};
  bool any_local = true;
  for (int i = 0; i < 4; ++i) any_local = any_local && address->local_ip[i] == kAnyAddress[i];
  if (!any_local || address->local_port != 0) tarn_sock_bind(socket, address->local_ip, address->local_port);
  if (tarn_sock_connect(socket, address->peer_ip, address->peer_port) != 0) {
    const int32_t error = tarn_last_error();
    if (error != TARN_E_WOULD_BLOCK && error != TARN_E_IN_PROGRESS) {
      tarn_conn_close(conn, TARN_CLOSE_LOCAL_FAILURE);
      // Set again after the close, whose own calls could have replaced the connect error.
      tarn_set_error(error);
      return tarn_null_handle;
    }
    tarn_set_error(0);
  }
  if (context->suite == nullptr) {
    conn->state = TARN_STATE_ESTABLISHED;
    tarn_conn_slot(conn)->parser = tarn_plain_parser_for_kind(context->kind);
  } else {
    conn->state = TARN_STATE_AWAIT_HELLO;
  }
  for (int i = 0; i < 4; ++i) conn->peer_ip[i] = address->peer_ip[i];
  conn->peer_port = address->peer_port;
  return tarn_conn_handle(conn);
}
