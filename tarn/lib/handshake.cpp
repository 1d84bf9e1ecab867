// The hello exchange of a context with a cipher suite: the server speaks first, the client answers
// once it has taken the server's hello, and each side enciphers from the moment it has taken the
// peer's hello.
#include "tarn/lib/framing.h"
#include "tarn/lib/suite.h"
#include "tarn/lib/tarn_internal.h"

int32_t tarn_conn_send_hello(tarn_conn* conn) {
  if (conn->closing != TARN_CLOSING_NONE) return TARN_E_SHUTDOWN;
  tarn_context* context = conn->context;
  const tarn_suite* suite = context->suite;
  uint8_t* buffer = suite->work_buffer(context->suite_context);
  uint32_t length = suite->work_size(context->suite_context);
  if (!suite->build_hello(context->suite_context, tarn_conn_cipher_state(conn), buffer, &length)) return -1;
  return tarn_send_hello(conn, buffer, length);
}

int32_t tarn_conn_accept_hello(uint32_t second, uint32_t serial_index, const uint8_t* payload, uint32_t length) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) return 0;
  tarn_context* context = conn->context;
  const tarn_suite* suite = context->suite;
  // Connect and accept refuse such a context; no exchange may end in a connection without an
  // enciphered parser.
  if (!tarn_context_kind_usable(context)) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    tarn_conn_close(conn, TARN_CLOSE_HANDSHAKE);
    return 0;
  }
  if (suite->accept_hello(context->suite_context, tarn_conn_cipher_state(conn), payload, length) == 0) {
    tarn_set_error(TARN_E_HELLO_REJECTED);
    tarn_conn_close(conn, TARN_CLOSE_HANDSHAKE);
    return 0;
  }
  if (conn->state == TARN_STATE_AWAIT_HELLO) {
    if (tarn_conn_send_hello(conn) < 0) {
      tarn_set_error(TARN_E_HELLO_NOT_SENT);
      tarn_conn_close(conn, TARN_CLOSE_HANDSHAKE);
      return 0;
    }
  } else if (conn->state == TARN_STATE_HELLO_SENT && context->on_established != nullptr) {
    const tarn_handle handle = tarn_conn_handle(conn);
    const int32_t verdict = context->on_established(handle.second, handle.serial_index);
    if (!tarn_conn_still(conn, handle)) return -1;
    if (verdict < 0) return -1;
  }
  tarn_conn_slot(conn)->parser = tarn_ciphered_parser_for_kind(context->kind);
  conn->state = TARN_STATE_ESTABLISHED;
  return 1;
}
