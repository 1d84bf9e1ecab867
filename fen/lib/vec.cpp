// The table of circuit hash tables, the circuit packets the library sends, closing circuits and
// the poll's circuit time-out scan.
#include "fen/lib/vec.h"

#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"
#include "fen/lib/tcp.h"

namespace {

// Holds the process-wide array of circuit hash tables and takes circuits down. A close, whether
// requested or found by the time-out scan, may first call the connection's watcher and write a
// close packet, then goes through fen_circ_close, which releases the hash node, the state buffer,
// the byte buffer and the pool element in turn. Lookups depend on fen_hashtable_table_init having
// filled hashtables and hashtable_count; until then, and after the fini, fen_hashtable_get returns
// null and removals fail with FEN_EINVAL.
fen_hashtable* hashtables = nullptr;
int32_t hashtable_count = 0;

// Shifting puts the high byte first on every host: 1909 is 0x0775 and is stored as 07 75.
void put_u16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value >> 8);
  at[1] = static_cast<unsigned char>(value);
}

void put_u32(unsigned char* at, uint32_t value) {
  put_u16(at, static_cast<uint16_t>(value >> 16));
  put_u16(at + 2, static_cast<uint16_t>(value));
}

// The sum wraps as unsigned and may turn negative in the cast, so the remainder's sign is dropped.
// Id 0xFFFFFFFF with port 0 and 8 buckets gives -1 % 8 = -1, hence bucket 1. Code that inserts
// nodes must use the same formula, or removal searches the wrong chain. The count must be above
// zero.
int32_t bucket_of(uint32_t circ_id, uint32_t circ_port, int32_t bucket_count) {
  const int32_t bucket = static_cast<int32_t>(circ_id + circ_port) % bucket_count;
  return bucket < 0 ? -bucket : bucket;
}

}  // namespace

int32_t fen_hashtable_table_init() {
  hashtables = nullptr;
  hashtable_count = 0;
  auto count = static_cast<int32_t>(fen_library_limits().max_hashtables);
  // A limit of zero is no error: the library then runs without hash tables and every lookup yields
  // null.
  if (count <= 0) return 0;
  auto* table = static_cast<fen_hashtable*>(fen_malloc(sizeof(fen_hashtable) * static_cast<size_t>(count)));
  if (table == nullptr) return fen_set_last_error(FEN_ENOMEM);
  // Zeroed records have in_use 0 and no buckets, so fen_hashtable_remove refuses them until
  // someone fills them in.
  std::memset(table, 0, sizeof(fen_hashtable) * static_cast<size_t>(count));
  hashtables = table;
  hashtable_count = count;
  return 0;
}

// Frees the array alone; bucket arrays and nodes that the records point to are not released here.
int32_t fen_hashtable_table_fini() {
  if (hashtables != nullptr) fen_free(hashtables);
  hashtables = nullptr;
  hashtable_count = 0;
  return 0;
}

fen_hashtable* fen_hashtable_get(int32_t index) {
  if (hashtables == nullptr || index < 0 || index >= hashtable_count) return nullptr;
  return &hashtables[index];
}

int32_t fen_hashtable_remove(int32_t table, uint32_t circ_id, uint32_t circ_port) {
  fen_hashtable* hashtable = fen_hashtable_get(table);
  if (hashtable == nullptr || !hashtable->in_use || hashtable->buckets == nullptr || hashtable->bucket_count <= 0) {
    return fen_set_last_error(FEN_EINVAL);
  }
  // link addresses the pointer that leads to the current node, either the bucket head or the
  // previous node's next, so both cases unlink alike. Removing B from A, B, C makes A's next point
  // to C.
  fen_hashtable_node** link = &hashtable->buckets[bucket_of(circ_id, circ_port, hashtable->bucket_count)];
  for (; *link != nullptr; link = &(*link)->next) {
    fen_hashtable_node* node = *link;
    if (node->circ_id != circ_id || node->circ_port != circ_port) continue;
    *link = node->next;
    fen_free_array_object(hashtable->node_pool, node);
    return fen_set_last_error(FEN_OK);
  }
  return fen_set_last_error(FEN_ENOCIRC);
}

int32_t vec_make_header(unsigned char* header, const void* circ_id, int32_t id_width, uint16_t circ_port, uint16_t kind,
                        uint16_t value) {
  if (header == nullptr || circ_id == nullptr || id_width != 4) return fen_set_last_error(FEN_EINVAL);
  uint32_t id = 0;
  // The id is copied in host order and then written by shifts, so 0x01020304 goes out as 01 02 03
  // 04 at offsets 4 to 7.
  std::memcpy(&id, circ_id, sizeof id);
  put_u16(header, FEN_CIRC_MAGIC);
  put_u16(header + 2, FEN_CIRC_HEADER_FIXED);
  put_u32(header + 4, id);
  put_u16(header + 8, circ_port);
  put_u16(header + 10, kind);
  put_u16(header + 12, value);
  return 0;
}

int32_t vec_send_packet(fen_conn* rec, uint32_t serial, const void* bytes, int32_t length, const char* name) {
  fen_errout("VEC_DEBUG: SEND: %s len:%d\n", name, length);
  int32_t result = conn_write(rec, serial, bytes, length);
  if (result < 0) fen_errout("VEC_DEBUG: cannot send %s to len:%d\n", name, length);
  return result;
}

void fen_circ_close_internal(fen_circ* circ, uint32_t serial, int tell, int send, int32_t reason) {
  if (circ == nullptr || circ->conn == nullptr) return;
  fen_conn* rec = circ->conn;
  // The watcher runs before anything is released, so it still sees the circuit's fields and state
  // buffer.
  if (tell && rec->circ_closewatcher != nullptr) rec->circ_closewatcher(circ, serial, reason);
  // A connection released before its circuits has no stream left to tell.
  if (send && fen_conn_is_valid(rec, rec->serial)) {
    unsigned char header[FEN_CIRC_HEADER_SIZE];
    // The header takes its id and port from the circuit, so it has to be built before
    // fen_circ_close gives the element back.
    vec_make_header(header, &circ->circ_id, sizeof circ->circ_id, circ->circ_port, FEN_CIRC_PACKET_CLOSE, 0);
    vec_send_packet(rec, rec->serial, header, sizeof header, "CLOSED(circ_close)");
  }
  fen_circ_close(circ, serial);
  fen_errout("VEC_DEBUG: fen_circ_close_internal: ok\n");
}

int32_t fen_circ_close(fen_circ* circ, uint32_t serial) {
  if (circ == nullptr || circ->conn == nullptr) return fen_set_last_error(FEN_EINVAL);
  // A second close would run the finalizer and free the state buffer twice.
  if (!circ->in_use) return fen_set_last_error(FEN_ESTATE);
  fen_conn* rec = circ->conn;
  // The finalizer comes first, while the state buffer and the hash node still exist.
  if (rec->ctx != nullptr && rec->ctx->circ_finalizer != nullptr) {
    fen_errout_verbose("fen_circ_close: calling finalizer serial: %d\n", serial);
    rec->ctx->circ_finalizer(circ, serial);
  }
  // A missing node is only logged; the remaining resources are released all the same.
  if (fen_hashtable_remove(rec->circ_hashtable, circ->circ_id, circ->circ_port) < 0) {
    fen_errout_verbose("Bug:7106 vecsv: fen_circ_close fail\n");
  }
  if (rec->state_buf_pool >= 0 && circ->state_buf != nullptr) {
    fen_free_array_object(rec->state_buf_pool, circ->state_buf);
    circ->state_buf = nullptr;
    fen_errout_verbose("Note:10349: vec: freed state buffer for a circ\n");
  }
  fen_buf_free(&circ->buf);
  int32_t result = fen_free_array_object(rec->circ_pool, circ);
  if (result < 0) fen_errout_verbose("vec.c: cannot free circ array ind:%d\n", rec->circ_pool);
  circ->in_use = 0;
  return result;
}

void fen_circ_check_timeout(tcpcontext* ctx) {
  // Each call looks at one slot, so a full round takes circ_count calls and a circuit may outlive
  // its time-out by that long. With 4 slots, index 3 steps to 4 and wraps to 0.
  if (++ctx->circ_scan >= ctx->circ_count) ctx->circ_scan = 0;
  auto* circ = static_cast<fen_circ*>(fen_array_used_element(ctx->circ_pool, ctx->circ_scan));
  if (circ == nullptr) return;
  const int64_t idle = int64_t{fen_time_sec()} - circ->last_activity;
  // The comparison is strict: with a time-out of 30, a circuit idle for 30 seconds stays and one
  // idle for 31 is closed.
  if (circ->timeout < idle) fen_circ_close_internal(circ, circ->serial, 1, 1, FEN_CLOSE_TIMEOUT);
}

tcpcontext* fen_circ_get_tcpcontext(fen_circ* circ, uint32_t) {
  return circ != nullptr && circ->conn != nullptr ? circ->conn->ctx : nullptr;
}
