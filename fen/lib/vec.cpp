// The table of circuit hash tables and the circuit time-out check.
#include "fen/lib/vec.h"

#include <cstring>

#include "fen/lib/array.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"

namespace {
fen_hashtable* hashtables = nullptr;
int32_t hashtable_count = 0;
}  // namespace

int32_t fen_hashtable_table_init() {
  hashtables = nullptr;
  hashtable_count = 0;
  auto count = static_cast<int32_t>(fen_library_limits().max_hashtables);
  if (count <= 0) return 0;
  auto* table = static_cast<fen_hashtable*>(fen_malloc(sizeof(fen_hashtable) * static_cast<size_t>(count)));
  if (table == nullptr) return fen_set_last_error(FEN_ENOMEM);
  std::memset(table, 0, sizeof(fen_hashtable) * static_cast<size_t>(count));
  hashtables = table;
  hashtable_count = count;
  return 0;
}

int32_t fen_hashtable_table_fini() {
  if (hashtables != nullptr) fen_free(hashtables);
  hashtables = nullptr;
  hashtable_count = 0;
  return 0;
}

const fen_hashtable* fen_hashtable_get(int32_t index) {
  if (hashtables == nullptr || index < 0 || index >= hashtable_count) return nullptr;
  return &hashtables[index];
}

// No context has a circuit pool until circuits can be created, so the poll never calls this with
// circuits to examine; the scan comes with them.
void fen_circ_check_timeout(tcpcontext*) {}
