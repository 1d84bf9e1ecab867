// Connection records: validity, the application's operations on a connection, and the release.
#include "fen/lib/conn.h"

#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"
#include "fen/lib/tcp.h"
#include "fen/lib/textutil.h"

namespace {

// Keeps connections as records of one array pool and lets the application reach them through a
// pointer and a serial. Operations first make sure that the address belongs to the live pool,
// since the record behind an old handle may be gone; those that change or query the stream also
// compare the serial. Closing just marks a record. Ending it runs conn_free, fen_conn_free and
// conn_release in turn: closewatcher, finalizer, then the return of socket, buffers and record.
int32_t conn_pool = -1;
// Not reset with the pool, so serials go on counting when the pool is set up again and old handles
// do not match new connections by accident.
uint32_t serial_counter = 0;

bool is_valid(fen_conn* rec, uint32_t serial) { return fen_conn_is_valid(rec, serial) != 0; }

// Whether the address is a record of the live pool, so that its fields may be read at all; a
// handle kept across fen_finalize points into freed memory. The last error is left alone.
bool in_pool(const fen_conn* rec) {
  if (rec == nullptr) return false;
  int32_t saved = fen_get_last_error();
  int32_t index = fen_conn_pool_index(rec);
  fen_set_last_error(saved);
  return index >= 0;
}

}  // namespace

// A limit of 0 connections is no failure: the index stays -1, and conn_alloc later refuses with
// FEN_ENOCONNPOOL.
int32_t fen_conn_pool_init() {
  conn_pool = -1;
  uint32_t count = fen_library_limits().max_conns;
  if (count == 0) return 0;
  int32_t pool = init_array(sizeof(fen_conn), count, "conn");
  if (pool < 0) return fen_set_last_error(FEN_EPOOL);
  conn_pool = pool;
  return 0;
}

// The index is forgotten even if ending the array reports an error; a second call returns 0.
int32_t fen_conn_pool_fini() {
  if (conn_pool < 0) return 0;
  int32_t result = fen_end_array(conn_pool);
  conn_pool = -1;
  return result;
}

int32_t fen_conn_pool() { return conn_pool; }

int32_t fen_conn_pool_index(const fen_conn* rec) { return fen_array_index(conn_pool, rec); }

uint32_t fen_new_serial() {
  ++serial_counter;
  // Serial 0 marks a free record, so the counter skips it: after 4294967295 comes 1.
  if (serial_counter == 0) ++serial_counter;
  return serial_counter;
}

int fen_conn_is_valid(fen_conn* rec, uint32_t serial) {
  if (rec == nullptr || serial == 0) return 0;
  // The pool check must come before the serial is read, because the pointer may lead into freed
  // memory. The serial then tells a reused record from the one the handle was given for. A closed
  // connection stays valid until its release.
  if (!in_pool(rec)) {
    fen_errout_verbose("conn.c : bad pointer %p\n", static_cast<void*>(rec));
    return 0;
  }
  return rec->serial == serial ? 1 : 0;
}

void fen_conn_close(fen_conn* rec, uint32_t serial) {
  if (!is_valid(rec, serial)) {
    fen_set_last_error(FEN_EINVAL);
    return;
  }
  if (rec->closed) {
    fen_errout_verbose("fen_conn_close: already closed serial: %d\n", serial);
    fen_set_last_error(FEN_ECLOSED);
    return;
  }
  // Socket and buffers stay as they are until conn_release. Closing again is answered with
  // FEN_ECLOSED and not counted a second time.
  rec->closed = 1;
  fen_stat_conn_close();
  fen_set_last_error(FEN_OK);
}

void fen_conn_set_timeout(fen_conn* rec, uint32_t serial, int32_t seconds) {
  if (!is_valid(rec, serial)) {
    fen_set_last_error(FEN_EINVAL);
    return;
  }
  rec->timeout = seconds;
  fen_set_last_error(FEN_OK);
}

void* fen_conn_get_state_buffer(fen_conn* rec, uint32_t serial, uint32_t* size) {
  if (!is_valid(rec, serial)) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  fen_set_last_error(FEN_OK);
  // Null together with FEN_OK means that the connection has no state buffer; *size is then left
  // unwritten.
  if (rec->state_buf_size == 0) return nullptr;
  if (size != nullptr) *size = rec->state_buf_size;
  return rec->state_buf;
}

// Queues bytes in wb; encoding and sending are left to later steps of fen_conn_io. Unlike its
// neighbours it separates bad arguments (FEN_EINVAL) from an outdated handle (FEN_ESTALE).
int32_t conn_write(fen_conn* rec, uint32_t serial, const void* data, int32_t length) {
  if (rec == nullptr || data == nullptr || length <= 0) return fen_set_last_error(FEN_EINVAL);
  // A free record carries serial 0 and no buffers: a handle naming 0 is as stale as any other.
  if (serial == 0 || !in_pool(rec) || rec->serial != serial) return fen_set_last_error(FEN_ESTALE);
  // fen_conn_io runs the encoder whenever wb holds bytes, without looking at the key exchange, so
  // nothing may enter wb before the keys are agreed.
  if (fen_conn_cipher_pending(rec)) return fen_set_last_error(FEN_EKEYEX_PENDING);
  if (rec->ctx->nonblock_connect && !rec->connected) return fen_set_last_error(FEN_ECONNECTING);
  if (rec->closed) return fen_set_last_error(FEN_EWRITECLOSED);
  fen_stat_conn_write(rec);
  if (fen_log_get_dump()) fen_errout("\nconn_write(serial:%d len:%d)\n", serial, length);
  if (fen_buf_push(&rec->wb, data, length) < 0) return fen_set_last_error(FEN_ENOROOM);
  fen_set_last_error(FEN_OK);
  return length;
}

int32_t fen_conn_writable(fen_conn* rec, uint32_t serial) {
  if (!is_valid(rec, serial)) return fen_set_last_error(FEN_EINVAL);
  // 0 with FEN_OK means not yet, while a bad handle gives an error result.
  if ((rec->ctx->nonblock_connect && !rec->connected) || fen_conn_cipher_pending(rec)) {
    fen_set_last_error(FEN_OK);
    return 0;
  }
  return fen_buf_space(&rec->wb);
}

int fen_conn_is_write_done(fen_conn* rec, uint32_t serial) {
  // An invalid handle counts as done, so a caller waiting for its output to drain does not wait
  // for a connection that is gone.
  if (!is_valid(rec, serial)) return 1;
  // conn_write refuses data in these states, so no application bytes can be waiting.
  if ((rec->ctx->nonblock_connect && !rec->connected) || fen_conn_cipher_pending(rec)) return 1;
  return fen_buf_len(&rec->ewb) == 0 && fen_buf_len(&rec->wb) == 0 ? 1 : 0;
}

namespace {
void copy_address(const unsigned char* from, uint32_t length, uint32_t limit, unsigned char* to) {
  // Copies the shorter of the two lengths. A 16-byte address asked for with limit 4 yields its
  // first four bytes; a 4-byte address with limit 16 leaves the caller's other twelve untouched.
  if (to != nullptr) std::memcpy(to, from, length < limit ? length : limit);
}
}  // namespace

// The address getters ignore the serial, so an outdated handle to a reused record reads the new
// connection's address.
void fen_conn_get_remote_addr(fen_conn* rec, uint32_t, unsigned char* address, uint16_t* port) {
  if (!in_pool(rec)) return;
  copy_address(rec->remote_addr, rec->remote_addr_len, 4, address);
  if (port != nullptr) *port = rec->remote_port;
}

void fen_conn_get_local_addr(fen_conn* rec, uint32_t, unsigned char* address, uint16_t* port) {
  if (!in_pool(rec)) return;
  copy_address(rec->local_addr, rec->local_addr_len, 4, address);
  if (port != nullptr) *port = rec->local_port;
}

void fen_conn_get_remote_addr6(fen_conn* rec, uint32_t, unsigned char* address, uint16_t* port) {
  if (!in_pool(rec)) return;
  copy_address(rec->remote_addr, rec->remote_addr_len, 16, address);
  if (port != nullptr) *port = rec->remote_port;
}

char* fen_conn_get_remote_addr_string(fen_conn* rec, uint32_t, char* text, int32_t size) {
  if (rec == nullptr) return nullptr;
  if (!in_pool(rec)) {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  char address[64];
  if (rec->remote_addr_len == 4) {
    if (size < 32) {
      fen_set_last_error(FEN_ESHORT);
      return nullptr;
    }
    fen_ipv4_to_string(rec->remote_addr, 4, address, sizeof address);
  } else if (rec->remote_addr_len == 16) {
    if (size < 50) {
      fen_set_last_error(FEN_ESHORT);
      return nullptr;
    }
    fen_ipv6_to_string(rec->remote_addr, 16, address, sizeof address);
  } else {
    fen_set_last_error(FEN_EINVAL);
    return nullptr;
  }
  fen_snprintf(text, static_cast<size_t>(size), "%s:%d", address, rec->remote_port);
  fen_set_last_error(FEN_OK);
  return text;
}

void fen_conn_set_parser(fen_conn* rec, uint32_t, fen_conn_op parser, fen_record_callback callback) {
  if (!in_pool(rec)) return;
  rec->parser = parser;
  rec->record_callback = callback;
}

// Empties the caller's handle; the connection itself goes on.
void fen_conn_clear(conn_t* handle) {
  handle->rec = nullptr;
  handle->serial = 0;
}

void fen_conn_close_tcpcontext_all(tcpcontext* ctx) {
  int count = 0;
  for (auto* rec = static_cast<fen_conn*>(fen_array_first(conn_pool)); rec != nullptr;
       rec = static_cast<fen_conn*>(fen_array_next(conn_pool, rec))) {
    if (rec->ctx != ctx) continue;
    // Closing only sets a flag, so no record leaves the pool during the walk and the step to the
    // next one stays sound.
    fen_conn_close(rec, rec->serial);
    fen_errout_verbose("fen_conn_close_tcpcontext_all: closed serial %d\n", rec->serial);
    ++count;
  }
  fen_errout_verbose("fen_conn_close_tcpcontext_all: closed %d connections\n", count);
}

// Takes and counts a record. Serial, context and buffers are for the caller to set, and
// conn_release relies on the context being there.
fen_conn* conn_alloc() {
  if (conn_pool < 0) {
    fen_set_last_error(FEN_ENOCONNPOOL);
    return nullptr;
  }
  auto* rec = static_cast<fen_conn*>(fen_alloc_array_object(conn_pool));
  if (rec == nullptr) return nullptr;
  fen_stat_conn_alloc();
  return rec;
}

void conn_release(fen_conn* rec) {
  if (rec->sock >= 0) {
    fen_socket_shutdown(rec->sock);
    fen_socket_close(rec->sock);
    rec->sock = -1;
  }
  fen_buf_free(&rec->rb);
  fen_buf_free(&rec->wb);
  fen_buf_free(&rec->erb);
  fen_buf_free(&rec->ewb);
  fen_buf_free(&rec->circ_buf);
  // From here on existing handles fail the serial check.
  rec->serial = 0;
  fen_free_array_object(conn_pool, rec);
  rec->encoder_ready = 0;
  rec->decoder_ready = 0;
  if (rec->state_buf_pool >= 0 && rec->state_buf != nullptr) {
    fen_free_array_object(rec->state_buf_pool, rec->state_buf);
    fen_errout_verbose("Note:10347 freed state buffer for conn\n");
  }
  rec->state_buf = nullptr;
  // The guard keeps the count from going below 0.
  if (rec->ctx->conns_in_use > 0) --rec->ctx->conns_in_use;
  fen_stat_conn_free();
  fen_set_last_error(FEN_OK);
}

void fen_conn_free(fen_conn* rec) {
  if (rec->ctx->finalizer != nullptr) {
    fen_errout_verbose("fen_conn_free: calling finalizer serial: %d\n", rec->serial);
    // Runs before the release, so the finalizer still finds the serial, the buffers and the state
    // buffer in place.
    rec->ctx->finalizer(rec, rec->serial);
  }
  conn_release(rec);
}

void conn_free(fen_conn* rec, int tell, int32_t reason) {
  // The connection is ending: what a closewatcher writes now would be dropped with the buffers.
  rec->closed = 1;
  if (tell && rec->closewatcher != nullptr) rec->closewatcher(rec, rec->serial, reason);
  // The finalizer runs even when tell is 0; that flag governs the closewatcher alone. The caller
  // must not touch rec afterwards.
  fen_conn_free(rec);
}
