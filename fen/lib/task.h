// Task worlds: periodic work over the elements of a pool, run by the heartbeat's task pass. A world
// is an element of the pool "taskworld"; its tasks are the elements of a pool of its own. Whoever
// makes a world fills its fields, including the task pool and the tasks in it.
#pragma once

#include <cstdint>

struct fen_taskworld {
  char name[32];
  uint64_t interval;   // microseconds between two scans
  uint64_t last_scan;  // library clock microseconds
  int32_t task_pool;
  int32_t scan_position;
  int32_t element_count;
  int32_t tasks_per_scan;
  uint64_t scans;
  uint64_t visits;
  uint64_t runs;
  int32_t task_count;
  uint32_t verbose;
};

struct fen_task;
typedef int32_t (*fen_task_callback)(fen_task* task, uint32_t argument1, uint32_t argument2);

struct fen_task {
  uint32_t in_use;
  uint64_t interval;
  uint64_t last_run;
  uint32_t argument1;
  uint32_t argument2;
  fen_task_callback callback;
  fen_taskworld* world;
  uint32_t run_count;
};

int32_t fen_taskworld_pool_init();
int32_t fen_taskworld_pool_fini();
int32_t fen_taskworld_pool();  // -1 when there is none
// The heartbeat's task pass: every due world (newest first) visits tasks-per-scan elements of its
// task pool from its scan position and runs the callback of each task in use that is due; a task
// whose callback answers negative is freed.
void fen_task_poll();
// Clears the task's in-use flag and callback, takes it off its world's count and returns it to the
// world's task pool: 0, or -3 for a task that is not in use (nothing changed), or the pool's code.
int32_t fen_task_free(fen_task* task);
