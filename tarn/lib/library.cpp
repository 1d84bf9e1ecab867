// The process-wide tables: made by tarn_init, released by tarn_finish.
#include <cstdlib>

#include "tarn/lib/tarn_constants.h"
#include "tarn/lib/tarn_internal.h"

// Holds the tables that the rest of the library shares and controls their lifetime. tarn_init
// releases whatever an earlier run left, then allocates the pools, poll tables and pending list,
// and checks them together at the end. A failed allocation goes through the same release as
// tarn_finish.
tarn_tables tarn_lib{};
int64_t tarn_poll_clock = 0;

namespace {

void ReleaseTables() {
  tarn_pool_destroy(&tarn_lib.contexts);
  // Sockets still listed here are closed before the table that holds them is freed.
  for (uint32_t i = 0; i < tarn_lib.context_poll.count; ++i) {
    tarn_poll_entry& entry = tarn_lib.context_poll.entries[i];
    if (entry.socket != TARN_SOCK_NONE) tarn_sock_close(entry.socket);
    entry.socket = TARN_SOCK_NONE;
  }
  tarn_poll_table_free(&tarn_lib.context_poll);
  tarn_pool_destroy(&tarn_lib.conns);
  std::free(tarn_lib.pending);
  // The pointer and counts are cleared because tarn_init may release again later, and std::free
  // ignores null.
  tarn_lib.pending = nullptr;
  tarn_lib.pending_count = 0;
  tarn_lib.pending_capacity = 0;
  tarn_poll_table_free(&tarn_lib.conn_poll);
}

}  // namespace

int tarn_init(int32_t max_contexts, int32_t max_connections) {
  // Tested before the release, so a refused call leaves the existing tables in place.
  if (max_connections > tarn_constants::kMaxConnections) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    return 0;
  }
  ReleaseTables();
  // A negative count is taken as 0, which avoids a huge value after the cast.
  const uint32_t connections = max_connections > 0 ? static_cast<uint32_t>(max_connections) : 0;
  const uint32_t contexts = max_contexts > 0 ? static_cast<uint32_t>(max_contexts) : 0;
  tarn_lib.conn_poll = tarn_poll_table_create(connections);
  tarn_lib.conns = tarn_pool_create(sizeof(tarn_conn), connections);
  // At least one element is requested, because calloc may return null for a size of zero and the
  // check below would take that for a lack of memory.
  tarn_lib.pending = static_cast<tarn_conn**>(std::calloc(connections == 0 ? 1 : connections, sizeof(tarn_conn*)));
  tarn_lib.pending_capacity = connections;
  tarn_lib.pending_count = 0;
  tarn_lib.context_poll = tarn_poll_table_create(contexts);
  for (uint32_t i = 0; i < tarn_lib.context_poll.count; ++i)
    tarn_poll_set(tarn_lib.context_poll.entries, contexts, i, TARN_SOCK_NONE, nullptr, TARN_POLL_READ);
  tarn_lib.contexts = tarn_pool_create(sizeof(tarn_context), contexts);
  tarn_pool_set_finalizer(&tarn_lib.contexts, tarn_context_finalize);
  // The serial clock is left as it is: a handle kept from before a restart in the same second
  // must not name the next run's connections.
  if (tarn_lib.conn_poll.entries == nullptr || !tarn_pool_is_created(&tarn_lib.conns) ||
      tarn_lib.pending == nullptr || tarn_lib.context_poll.entries == nullptr ||
      !tarn_pool_is_created(&tarn_lib.contexts)) {
    tarn_set_error(TARN_E_NO_MEMORY);
    ReleaseTables();
    return 0;
  }
  return 1;
}

void tarn_finish() { ReleaseTables(); }
