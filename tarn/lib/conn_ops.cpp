// The application's operations on a connection; each starts with the handle check.
#include "tarn/lib/tarn_internal.h"

int tarn_conn_is_valid(uint32_t second, uint32_t serial_index) {
  return tarn_conn_lookup(second, serial_index) != nullptr ? 1 : 0;
}

int32_t tarn_conn_write(uint32_t second, uint32_t serial_index, const void* data, uint32_t length) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_BAD_HANDLE);
    return TARN_E_BAD_HANDLE;
  }
  if (conn->closing != TARN_CLOSING_NONE) {
    tarn_set_error(TARN_E_SHUTDOWN);
    return TARN_E_SHUTDOWN;
  }
  // A null record is a bad address (-3, as WSAEFAULT), also as a text of length 0.
  if (data == nullptr) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    return TARN_E_BAD_CONFIG;
  }
  if (conn->context->send_copy == nullptr) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    return TARN_E_BAD_CONFIG;
  }
  // Before the hello exchange there is no key: nothing is enciphered under an empty state.
  if (conn->context->suite != nullptr && conn->state != TARN_STATE_ESTABLISHED) {
    tarn_set_error(TARN_E_NOT_CONNECTED);
    return TARN_E_NOT_CONNECTED;
  }
  const int32_t taken = conn->context->send_copy(conn, static_cast<const uint8_t*>(data), length);
  if (taken < 0) {
    tarn_set_error(taken);
    return taken;
  }
  if (taken > 0) tarn_conn_flush_or_queue(conn);
  return taken;
}

// The sending side is shut down once the queued bytes have left (at once when none wait). The
// first shutdown starts the idle time-out afresh, so the queued bytes get all of it to leave; a
// failed send before it stays the reason of the close.
int32_t tarn_conn_shutdown(uint32_t second, uint32_t serial_index) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_BAD_HANDLE);
    return TARN_E_BAD_HANDLE;
  }
  if (conn->closing == TARN_CLOSING_NONE) {
    conn->closing = TARN_CLOSING_SHUTDOWN;
    tarn_conn_slot(conn)->last_activity = tarn_time_seconds();
  }
  if (tarn_buffer_held(tarn_conn_send_buffer(conn)) == 0 && conn->send_shut == 0) {
    tarn_sock_shutdown_send(conn->socket);
    conn->send_shut = 1;
  }
  return 0;
}

int tarn_conn_is_ready(uint32_t second, uint32_t serial_index) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_BAD_HANDLE);
    return 0;
  }
  if (conn->state != TARN_STATE_ESTABLISHED) return 0;
  if (conn->context->suite != nullptr) return 1;
  return tarn_conn_check_connected(second, serial_index);
}

int tarn_conn_check_connected(uint32_t second, uint32_t serial_index) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_BAD_HANDLE);
    return 0;
  }
  tarn_poll_entry entry{conn->socket, TARN_POLL_WRITE, 0};
  if (tarn_poll_select(&entry, 1, 0) <= 0 || (entry.reported & TARN_POLL_WRITE) == 0) return 0;
  uint8_t ip[4];
  uint16_t port;
  if (tarn_sock_peer(conn->socket, ip, &port) == 0) return 1;
  // Not connected after all: one receive picks up the pending socket error.
  uint8_t scratch;
  tarn_sock_recv(conn->socket, &scratch, 1);
  return 0;
}

void* tarn_conn_user_area(uint32_t second, uint32_t serial_index) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_BAD_HANDLE);
    return nullptr;
  }
  return tarn_slot_user_area(tarn_conn_slot(conn));
}

void tarn_conn_set_timeout(uint32_t second, uint32_t serial_index, int32_t seconds) {
  tarn_conn* conn = tarn_conn_lookup(second, serial_index);
  if (conn == nullptr) {
    tarn_set_error(TARN_E_BAD_HANDLE);
    return;
  }
  tarn_conn_slot(conn)->idle_timeout = seconds;
}
