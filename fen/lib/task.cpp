// The pool of task worlds, the heartbeat's task pass and the release of a task.
#include "fen/lib/task.h"

#include "fen/lib/array.h"
#include "fen/lib/error.h"
#include "fen/lib/fen.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"

namespace {
// Runs periodic tasks in slices. fen_task_poll takes one clock reading and hands it to scan for
// each world; scan passes a few slots on to visit, which runs a task that is due and frees it when
// its callback answers negative. This index is the state they share: while it is -1 the poll does
// nothing, so fen_taskworld_pool_init has to come first.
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

namespace {

// now >= since + interval (a world is due) and now > since + interval (a task is due), without the
// sum wrapping for a huge interval.
bool has_reached(uint64_t now, uint64_t since, uint64_t interval) {
  return interval <= UINT64_MAX - since && now >= since + interval;
}
bool has_passed(uint64_t now, uint64_t since, uint64_t interval) {
  return interval <= UINT64_MAX - since && now > since + interval;
}

void visit(fen_taskworld* world, fen_task* task, uint64_t now) {
  // scan walks the task pool by slot number, so slots not in use turn up here too and are passed
  // over uncounted.
  if (!task->in_use) return;
  ++world->visits;
  if (!has_passed(now, task->last_run, task->interval)) return;
  ++world->runs;
  // Stored before the callback runs. If tasks_per_scan exceeds element_count, one scan comes round
  // to the same task again; now > now + interval is then false, so it does not run twice.
  task->last_run = now;
  ++task->run_count;
  if (task->callback != nullptr && task->callback(task, task->argument1, task->argument2) < 0) fen_task_free(task);
}

void scan(fen_taskworld* world, uint64_t now) {
  if (!has_reached(now, world->last_scan, world->interval)) return;
  ++world->scans;
  world->last_scan = now;
  for (int32_t i = 0; i < world->tasks_per_scan; ++i) {
    auto* task = static_cast<fen_task*>(fen_array_element(world->task_pool, world->scan_position));
    if (task == nullptr) {
      fen_errout("Bug: task.c: fen_task_poll bug 1\n");
      return;
    }
    visit(world, task, now);
    // With 100 elements and 10 tasks per scan, one lap takes 10 scans, so a task can run later
    // than its own interval asks.
    if (++world->scan_position >= world->element_count) {
      world->scan_position = 0;
      if (world->verbose) fen_errout("[task %s scan complete]\n", world->name);
    }
  }
}

}  // namespace

void fen_task_poll() {
  if (taskworld_pool < 0) return;
  const uint64_t now = fen_time_usec();
  for (auto* world = static_cast<fen_taskworld*>(fen_array_first(taskworld_pool)); world != nullptr;
       world = static_cast<fen_taskworld*>(fen_array_next(taskworld_pool, world))) {
    // The next world is looked up after this scan, so a callback must leave its world in the pool.
    scan(world, now);
  }
}

int32_t fen_task_free(fen_task* task) {
  if (task == nullptr) return fen_set_last_error(FEN_EINVAL);
  fen_taskworld* world = task->world;
  if (world == nullptr) return fen_set_last_error(FEN_EINVAL);
  if (!task->in_use) return fen_set_last_error(FEN_ESTATE);
  task->in_use = 0;
  task->callback = nullptr;
  --world->task_count;
  return fen_free_array_object(world->task_pool, task);
}
