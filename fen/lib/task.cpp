// The pool of task worlds and the heartbeat's task pass.
#include "fen/lib/task.h"

#include "fen/lib/array.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"

namespace {
int32_t taskworld_pool = -1;
}

int32_t fen_taskworld_pool_init() {
  taskworld_pool = -1;
  uint32_t count = fen_library_limits().max_taskworlds;
  if (count == 0) return 0;
  int32_t pool = init_array(sizeof(fen_taskworld), count, "taskworld");
  if (pool < 0) return fen_set_last_error(FEN_EPOOL);
  taskworld_pool = pool;
  return 0;
}

int32_t fen_taskworld_pool_fini() {
  if (taskworld_pool < 0) return 0;
  int32_t result = fen_end_array(taskworld_pool);
  taskworld_pool = -1;
  return result;
}

int32_t fen_taskworld_pool() { return taskworld_pool; }

// No operation creates a task world yet, so the pass has nothing to scan; the scan of the due
// worlds comes with the operations that create them.
void fen_task_poll() {}
