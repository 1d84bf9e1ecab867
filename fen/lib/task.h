// Task worlds: periodic work over the elements of a pool, run by the heartbeat's task pass.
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
void fen_task_poll();
