// Start-up, finalisation and the heartbeat.
#include "fen/lib/fen.h"

#include "fen/lib/osdep.h"
#include "fen/lib/task.h"
#include "fen/lib/vec.h"

namespace {

// In field order: 16 tcp contexts, 16 taskworlds, 1000 connections, 64 hashtables, 256 pools and
// two work buffers of 8192 bytes.
constexpr fen_limit kDefaultLimits = {16, 16, 1000, 64, 256, 8192, 8192};
constexpr uint32_t kMinPools = 8;

// Changes persist: a later fen_initialize_limited starts from the values already in force, not
// from the defaults.
fen_limit limits = kDefaultLimits;
uint32_t heartbeats = 0;
int32_t socket_count_hint = 0;
void* work_buf1 = nullptr;
void* work_buf2 = nullptr;

// A place to hook diagnostics into start-up and every heartbeat.
void diagnostics_hook() {}

// Only the all-ones value is skipped; a given 0 is taken as a real limit.
void take_if_set(uint32_t given, uint32_t* field) {
  if (given != FEN_LIMIT_UNSET) *field = given;
}

}  // namespace

const fen_limit& fen_library_limits() { return limits; }
uint32_t fen_heartbeat_count() { return heartbeats; }
int32_t fen_socket_count_hint() { return socket_count_hint; }

void fen_limit_clear(fen_limit* given) {
  given->max_tcpcontexts = FEN_LIMIT_UNSET;
  given->max_taskworlds = FEN_LIMIT_UNSET;
  given->max_conns = FEN_LIMIT_UNSET;
  given->max_hashtables = FEN_LIMIT_UNSET;
  given->max_pools = FEN_LIMIT_UNSET;
  given->work_buf1_size = FEN_LIMIT_UNSET;
  given->work_buf2_size = FEN_LIMIT_UNSET;
}

int32_t fen_initialize_limited(const fen_limit* given) {
  take_if_set(given->max_tcpcontexts, &limits.max_tcpcontexts);
  take_if_set(given->max_taskworlds, &limits.max_taskworlds);
  take_if_set(given->max_conns, &limits.max_conns);
  take_if_set(given->max_hashtables, &limits.max_hashtables);
  take_if_set(given->max_pools, &limits.max_pools);
  take_if_set(given->work_buf1_size, &limits.work_buf1_size);
  take_if_set(given->work_buf2_size, &limits.work_buf2_size);
  // Compared as signed numbers, so both 3 and anything from 0x80000000 up are raised to 8.
  if (static_cast<int32_t>(limits.max_pools) < static_cast<int32_t>(kMinPools)) limits.max_pools = kMinPools;
  return fen_initialize_internal();
}

int32_t fen_initialize_internal() {
  fen_getpid();
  fen_osdep_init(1, 1);
  fen_update_time();

  work_buf1 = fen_malloc(limits.work_buf1_size);
  work_buf2 = fen_malloc(limits.work_buf2_size);
  // Whichever buffer was obtained is released and both pointers are nulled, so fen_finalize will
  // not free them again.
  if (work_buf1 == nullptr || work_buf2 == nullptr) {
    if (work_buf1 != nullptr) fen_free(work_buf1);
    if (work_buf2 != nullptr) fen_free(work_buf2);
    work_buf1 = nullptr;
    work_buf2 = nullptr;
    return fen_set_last_error(FEN_ENOMEM);
  }

  int32_t result = fen_array_table_init();
  if (result < 0) return fen_set_last_error(result);
  // From here on, each failing stage undoes the stages before it, with the array table last. A new
  // stage needs its fini call in every later failure branch.
  if (fen_taskworld_pool_init() < 0) {
    fen_array_table_fini();
    return fen_set_last_error(FEN_EPOOL);
  }
  if (fen_conn_pool_init() < 0) {
    fen_taskworld_pool_fini();
    fen_array_table_fini();
    return fen_set_last_error(FEN_EPOOL);
  }
  if (fen_tcpcontext_pool_init() < 0) {
    fen_taskworld_pool_fini();
    fen_conn_pool_fini();
    fen_array_table_fini();
    return fen_set_last_error(FEN_EPOOL);
  }
  if (fen_hashtable_table_init() < 0) {
    fen_taskworld_pool_fini();
    fen_conn_pool_fini();
    fen_tcpcontext_pool_fini();
    fen_array_table_fini();
    return fen_set_last_error(FEN_ENOMEM);
  }

  diagnostics_hook();
  fen_stat_set_start_time(static_cast<uint32_t>(fen_time_sec()));
  // With the default limits this is 1000 + 16 + 8 = 1024.
  socket_count_hint = static_cast<int32_t>(limits.max_conns + limits.max_tcpcontexts + 8);
  return fen_set_last_error(FEN_OK);
}

int32_t fen_finalize() {
  bool failed = false;
  // |= does not short-circuit, so every fini runs even after one has failed; any failure ends up
  // as the single code FEN_EFINALIZE.
  failed |= fen_hashtable_table_fini() < 0;
  failed |= fen_tcpcontext_pool_fini() < 0;
  failed |= fen_conn_pool_fini() < 0;
  failed |= fen_taskworld_pool_fini() < 0;
  failed |= fen_osdep_fini() < 0;
  failed |= fen_array_table_fini() < 0;
  if (work_buf1 != nullptr) fen_free(work_buf1);
  if (work_buf2 != nullptr) fen_free(work_buf2);
  work_buf1 = nullptr;
  work_buf2 = nullptr;
  fen_errout_verbose("Note:10400: fen: finalized\n");
  return fen_set_last_error(failed ? FEN_EFINALIZE : FEN_OK);
}

// The count rises before the polls, so callbacks run by them already see the current pass's
// number. Connections are polled before tasks, and the time is updated after both.
void fen_heartbeat() {
  ++heartbeats;
  diagnostics_hook();
  fen_tcp_poll();
  fen_task_poll();
  fen_update_time();
}

// Null pointers are skipped, as the key exchange uses when it wants only major. The server refuses
// a client whose major differs, so changing that number cuts off peers still on the old one.
void fen_get_version(int32_t* major, int32_t* minor, int32_t* patch) {
  if (major != nullptr) *major = 0;
  if (minor != nullptr) *minor = 4;
  if (patch != nullptr) *patch = 137;
}
