// Circuits: logical channels multiplexed over one connection, kept in a per-connection pool and
// found through hash tables. The library holds the table of hash tables and closes circuits: on
// request, or when the poll's time-out scan finds one idle too long. Whoever makes circuits fills
// the records: a hash-table entry of the table, its nodes from its node pool, and the circuits of a
// context's circuit pool (the context's circ_hashtable, circ_pool and circ_count name them).
#pragma once

#include <cstdint>

#include "fen/lib/types.h"

struct fen_hashtable_node {
  uint32_t circ_id;
  uint32_t circ_port;
  fen_hashtable_node* next;
};

struct fen_hashtable {
  uint32_t in_use;
  int32_t bucket_count;
  fen_hashtable_node** buckets;  // one chain head per bucket
  int32_t node_pool;
};

struct fen_circ {
  fen_conn* conn;
  fen_buf buf;
  uint32_t circ_id;
  uint16_t circ_port;
  uint32_t serial;
  int32_t timeout;  // seconds
  void* state_buf;
  int32_t last_activity;  // library clock seconds
  uint32_t in_use;
};

// Circuit packet header: 14 bytes, big-endian.
enum : int32_t { FEN_CIRC_HEADER_SIZE = 14 };
enum : uint16_t {
  FEN_CIRC_MAGIC = 1909,
  FEN_CIRC_HEADER_FIXED = 2,
  FEN_CIRC_PACKET_CLOSE = 2,
};

int32_t fen_hashtable_table_init();
int32_t fen_hashtable_table_fini();
// The table's record of that index, or null.
fen_hashtable* fen_hashtable_get(int32_t index);
// Unlinks the node of (id, port) from its chain and returns it to the table's node pool: 0; -8
// when there is no such node; -6 for an index out of range, a table not in use or without buckets.
int32_t fen_hashtable_remove(int32_t table, uint32_t circ_id, uint32_t circ_port);

// Fills a 14-byte header: 1909, 2, the circuit id, port, packet kind and further value. The id is
// read from circ_id, id_width bytes wide: 0, or -6 for a width other than 4 (header untouched).
int32_t vec_make_header(unsigned char* header, const void* circ_id, int32_t id_width, uint16_t circ_port, uint16_t kind,
                        uint16_t value);
// Writes a packet to a connection under a name for the log: the result of conn_write.
int32_t vec_send_packet(fen_conn* rec, uint32_t serial, const void* bytes, int32_t length, const char* name);

// Tells the connection's circuit close watcher (tell), queues the close packet on the connection
// while it is still open (send), then releases the circuit.
void fen_circ_close_internal(fen_circ* circ, uint32_t serial, int tell, int send, int32_t reason);
// Releases a circuit: the context's circuit finalizer, its hash-table node, its state buffer, its
// buffer and its pool element. The result of returning it to its pool; -3 for a circuit not in use
// (nothing done), -6 for one without a connection.
int32_t fen_circ_close(fen_circ* circ, uint32_t serial);
// One step of the circuit time-out scan of a context that has a circuit pool: the next circuit in
// turn is closed with reason 3 when it has been idle longer than its time-out.
void fen_circ_check_timeout(tcpcontext* ctx);
tcpcontext* fen_circ_get_tcpcontext(fen_circ* circ, uint32_t serial);
