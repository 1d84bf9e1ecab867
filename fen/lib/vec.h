// Circuits: logical channels multiplexed over one connection, kept in a per-connection pool and
// found through hash tables. The library holds the table of hash tables and the poll's time-out
// check; circuits themselves are not created by any operation yet.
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
  fen_hashtable_node** buckets;
  int32_t node_pool;
};

struct fen_circ {
  fen_conn* conn;
  fen_buf buf;
  uint32_t circ_id;
  uint16_t circ_port;
  uint32_t serial;
  int32_t timeout;
  void* state_buf;
  int32_t last_activity;
  uint32_t in_use;
};

int32_t fen_hashtable_table_init();
int32_t fen_hashtable_table_fini();
// The table's record of that index, or null; for inspection.
const fen_hashtable* fen_hashtable_get(int32_t index);
// One step of the circuit time-out scan of a context that has a circuit pool.
void fen_circ_check_timeout(tcpcontext* ctx);
