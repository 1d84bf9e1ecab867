// Connection records: the serial-per-second handles, taking and giving back, and close.
#include "tarn/lib/framing.h"
#include "tarn/lib/tarn_constants.h"
#include "tarn/lib/tarn_internal.h"

namespace {

// Takes connection records from the library's pool, names them by handles and gives them back. A
// handle joins the second of creation with a serial and the pool index, so a lookup refuses a
// handle whose record has since passed to another connection. tarn_conn_alloc ties a record to a
// slot of its context, and that slot leads to the buffers and the cipher state. Closing gives back
// the slot, whose finalizer frees the record and closes its socket.
tarn_conn RecordTemplate() {
  tarn_conn conn{};
  conn.context = nullptr;
  conn.slot = TARN_NONE;
  conn.serial = 0xFFFF;
  conn.pending = TARN_NONE;
  conn.socket = TARN_SOCK_NONE;
  return conn;
}

uint32_t RecordIndex(const tarn_conn* conn) { return tarn_pool_index_of(&tarn_lib.conns, conn); }

}  // namespace

tarn_conn* tarn_conn_lookup(uint32_t second, uint32_t serial_index) {
  const uint32_t index = serial_index >> 16;
  if (!tarn_pool_is_used(&tarn_lib.conns, index)) return nullptr;
  auto* conn = static_cast<tarn_conn*>(tarn_pool_element(&tarn_lib.conns, index));
  // The index may belong to a newer connection by now, so second and serial must match as well.
  if (conn->second != second || conn->serial != (serial_index & 0xFFFF)) return nullptr;
  return conn;
}

tarn_handle tarn_conn_handle(const tarn_conn* conn) {
  // Index 3 with serial 5 gives 0x00030005; tarn_conn_lookup splits the halves again.
  return {conn->second, uint32_t{conn->serial} | (RecordIndex(conn) << 16)};
}

// Compares the address without reading through conn, so it can be asked after a callback that may
// have freed the record. The handle has to be taken before that callback.
bool tarn_conn_still(const tarn_conn* conn, tarn_handle handle) {
  return tarn_conn_lookup(handle.second, handle.serial_index) == conn;
}

tarn_slot* tarn_conn_slot(const tarn_conn* conn) {
  return static_cast<tarn_slot*>(tarn_pool_element(&conn->context->slots.slot_pool, conn->slot));
}

tarn_buffer* tarn_conn_receive_buffer(const tarn_conn* conn) { return &conn->context->slots.receive[conn->slot]; }
tarn_buffer* tarn_conn_send_buffer(const tarn_conn* conn) { return &conn->context->slots.send[conn->slot]; }

void* tarn_conn_cipher_state(const tarn_conn* conn) {
  const tarn_slots& slots = conn->context->slots;
  return slots.states + static_cast<size_t>(conn->slot) * slots.state_size;
}

tarn_conn* tarn_conn_record_alloc() {
  const uint32_t now = static_cast<uint32_t>(tarn_time_seconds());
  uint16_t serial;
  if (!tarn_lib.serial_clock_set || now != tarn_lib.serial_second) {
    tarn_lib.serial_clock_set = true;
    tarn_lib.serial_second = now;
    serial = 0;
    tarn_lib.next_serial = 1;
  } else {
    // Once the serials of this second are used up the call fails, since a repeated serial could
    // make an old handle match a new record.
    if (tarn_lib.next_serial == tarn_constants::kSerialsPerSecond) return nullptr;
    serial = tarn_lib.next_serial++;
  }
  const tarn_conn record_template = RecordTemplate();
  auto* conn = static_cast<tarn_conn*>(tarn_pool_alloc_copy(&tarn_lib.conns, &record_template));
  if (conn == nullptr) return nullptr;
  conn->second = now;
  conn->serial = serial;
  return conn;
}

void tarn_conn_record_free(tarn_conn* conn) {
  const uint32_t index = RecordIndex(conn);
  if (!tarn_pool_is_used(&tarn_lib.conns, index)) return;
  if (conn->socket != TARN_SOCK_NONE) tarn_sock_close(conn->socket);
  // The pending entry is cleared only while it still points at this record.
  if (conn->pending < tarn_lib.pending_capacity && tarn_lib.pending[conn->pending] == conn)
    tarn_lib.pending[conn->pending] = nullptr;
  if (index < tarn_lib.conn_poll.count)
    tarn_poll_set(tarn_lib.conn_poll.entries, tarn_lib.conn_poll.count, index, TARN_SOCK_NONE, nullptr, 0);
  *conn = RecordTemplate();
  tarn_pool_free(&tarn_lib.conns, index);
}

void tarn_conn_finalize(void* element) {
  auto* slot = static_cast<tarn_slot*>(element);
  if (slot->conn != nullptr) tarn_conn_record_free(slot->conn);
  slot->conn = nullptr;
}

void tarn_conn_set_socket(tarn_conn* conn, tarn_sock socket) {
  conn->socket = socket;
  const uint32_t index = RecordIndex(conn);
  tarn_poll_set(tarn_lib.conn_poll.entries, tarn_lib.conn_poll.count, index, socket, conn, TARN_POLL_READ);
  // A record taken during a walk must not inherit the readiness of its index's last owner.
  tarn_lib.conn_poll.entries[index].reported = 0;
}

tarn_conn* tarn_conn_alloc(tarn_context* context) {
  tarn_conn* conn = tarn_conn_record_alloc();
  if (conn == nullptr) return nullptr;
  tarn_slot* slot = tarn_slot_alloc(&context->slots);
  if (slot == nullptr) {
    // No slot refers to the record yet, so it is given back directly instead of through
    // tarn_conn_close.
    tarn_conn_record_free(conn);
    return nullptr;
  }
  slot->idle_timeout = context->idle_timeout;
  slot->conn = conn;
  slot->parser = tarn_parser_hello;
  slot->last_activity = tarn_time_seconds();
  conn->context = context;
  conn->slot = tarn_pool_index_of(&context->slots.slot_pool, slot);
  return conn;
}

int32_t tarn_conn_close(tarn_conn* conn, int32_t reason) {
  const tarn_handle handle = tarn_conn_handle(conn);
  tarn_context* context = conn->context;
  int32_t result = 0;
  if (conn->state == TARN_STATE_AWAIT_HELLO || conn->state == TARN_STATE_ESTABLISHED) {
    // A closing reason recorded earlier outranks the one passed in; if the outcome is 0, the
    // callback is skipped.
    const int32_t reported = conn->closing != TARN_CLOSING_NONE ? conn->closing : reason;
    if (reported != 0 && context->on_close != nullptr) {
      result = context->on_close(handle.second, handle.serial_index, reported);
      // The callback may have destroyed the context, and the connection with it.
      if (!tarn_conn_still(conn, handle)) return result;
    }
  }
  tarn_pool* slots = &context->slots.slot_pool;
  // Freeing the slot also frees the record, through tarn_conn_finalize, so conn must not be used
  // afterwards.
  if (tarn_pool_is_used(slots, conn->slot))
    tarn_pool_free(slots, conn->slot);
  else
    tarn_conn_record_free(conn);
  return result;
}
