// The fen transport library: a single-threaded library of tcp contexts and connections with record
// framing, fixed pools and a poll pass (fen_heartbeat) inside which every event and callback runs.
#pragma once

#include <cstdint>

#include "fen/lib/array.h"
#include "fen/lib/buf.h"
#include "fen/lib/conn.h"
#include "fen/lib/error.h"
#include "fen/lib/framing.h"
#include "fen/lib/log.h"
#include "fen/lib/marshal.h"
#include "fen/lib/stat.h"
#include "fen/lib/tcp.h"
#include "fen/lib/textutil.h"
#include "fen/lib/types.h"

// The library's limits; every field all ones means "unset" in a record given to start-up.
struct fen_limit {
  uint32_t max_tcpcontexts;
  uint32_t max_taskworlds;
  uint32_t max_conns;
  uint32_t max_hashtables;
  uint32_t max_pools;
  uint32_t work_buf1_size;
  uint32_t work_buf2_size;
};

enum : uint32_t { FEN_LIMIT_UNSET = 0xFFFFFFFFu };

void fen_limit_clear(fen_limit* limits);
int32_t fen_initialize_limited(const fen_limit* limits);
int32_t fen_initialize_internal();
int32_t fen_finalize();
void fen_heartbeat();
void fen_get_version(int32_t* major, int32_t* minor, int32_t* patch);

// The limits in force: the defaults, as changed by the last fen_initialize_limited.
const fen_limit& fen_library_limits();
// Heartbeats so far (mixed into the key exchange's private exponents).
uint32_t fen_heartbeat_count();
// max connections + max tcp contexts + 8, computed at start-up.
int32_t fen_socket_count_hint();
