// Task worlds served by the heartbeat: a world is scanned once its interval has passed, a scan
// visits a slice of its pool and runs the due tasks, a task answering negative is freed, a world
// whose element count runs past its pool is reported, and newer worlds come first.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fen/lib/task.h"
#include "fen_fixture.h"

namespace {

using fentest::VirtualClock;

// Checks which tasks a heartbeat runs, and when, on a virtual clock that the tests move by hand.
// Worlds and tasks are written straight into pool elements, and every task made by the fixture
// shares one callback. That callback logs its calls in a static list and gives a static answer,
// both reset before each test, so a test can compare the order of runs and decide whether tasks
// survive. A test advances time, beats, and then reads the counters in the world.
struct Runs {
  struct Run {
    fen_task* task;
    uint32_t argument1;
    uint32_t argument2;
  };
  static inline std::vector<Run> runs;
  // Handed back to the scan for each task: 0 keeps the task, a negative value has it freed.
  static inline int32_t answer = 0;
  static int32_t Record(fen_task* task, uint32_t argument1, uint32_t argument2) {
    runs.push_back({task, argument1, argument2});
    return answer;
  }
};

class TaskWorlds : public fentest::FenTest {
 protected:
  void SetUp() override {
    FenTest::SetUp();
    Runs::runs.clear();
    Runs::answer = 0;
  }
  void TearDown() override {
    // The task pools are ended while the library's pool table still exists.
    for (int32_t pool : pools_) fen_end_array(pool);
    FenTest::TearDown();
  }

  // A world over a fresh pool of `elements` tasks, last scanned now.
  fen_taskworld* MakeWorld(const char* name, uint64_t interval, int32_t elements, int32_t per_scan) {
    // Being taken from this pool is what makes the heartbeat find the world; there is no separate
    // registration.
    auto* world = static_cast<fen_taskworld*>(fen_alloc_array_object(fen_taskworld_pool()));
    EXPECT_NE(world, nullptr);
    // Clears the counters and the scan position, and gives the name its terminator, as the copy
    // below stops one byte early.
    std::memset(world, 0, sizeof *world);
    std::strncpy(world->name, name, sizeof world->name - 1);
    world->interval = interval;
    world->last_scan = fen_time_usec();
    world->task_pool = init_array(sizeof(fen_task), static_cast<uint32_t>(elements), name);
    EXPECT_GE(world->task_pool, 0);
    pools_.push_back(world->task_pool);
    // Kept apart from the pool's own count, which lets a test make the two disagree.
    world->element_count = elements;
    world->tasks_per_scan = per_scan;
    return world;
  }

  // The task at a pool index, in use, last run now.
  static fen_task* AddTask(fen_taskworld* world, int32_t index, uint64_t interval, uint32_t argument1 = 0,
                           uint32_t argument2 = 0) {
    // The address can be had before the element is taken. Elements are taken in order, so asking
    // for index 1 in an empty pool takes element 0 as well, while the world counts one task.
    auto* task = static_cast<fen_task*>(fen_array_element(world->task_pool, index));
    // Take elements up to the index so the pool counts it as in use.
    while (fen_array_used_element(world->task_pool, index) == nullptr) fen_alloc_array_object(world->task_pool);
    *task = fen_task{1, interval, fen_time_usec(), argument1, argument2, Runs::Record, world, 0};
    ++world->task_count;
    return task;
  }

  static void AdvanceMs(int32_t ms) {
    // Carries full seconds over: 999 ms and 1 more become one second and 0 ms.
    int64_t total = int64_t{VirtualClock::milliseconds} + ms;
    VirtualClock::seconds += static_cast<int32_t>(total / 1000);
    VirtualClock::milliseconds = static_cast<int32_t>(total % 1000);
    // The library works with a stored time, so the moved clock has no effect until this call.
    fen_update_time();
  }

  std::vector<int32_t> pools_;
};

TEST_F(TaskWorlds, WorldIsScannedOnceItsIntervalHasPassed) {
  // Intervals are in microseconds, so this is one second.
  fen_taskworld* world = MakeWorld("due", 1'000'000, 1, 1);
  AddTask(world, 0, 0);
  Beat();
  // One millisecond short of the interval.
  AdvanceMs(999);
  Beat();
  EXPECT_EQ(world->scans, 0u);
  EXPECT_TRUE(Runs::runs.empty());
  // A world is due when its interval is reached exactly; tasks need more than theirs.
  AdvanceMs(1);
  Beat();
  EXPECT_EQ(world->scans, 1u);
  EXPECT_EQ(world->last_scan, fen_time_usec());
  EXPECT_EQ(Runs::runs.size(), 1u);
  // last_scan has moved to now, so a second beat at the same time scans nothing.
  Beat();
  EXPECT_EQ(world->scans, 1u);
}

TEST_F(TaskWorlds, ScanVisitsASliceAndRunsTheDueTasks) {
  // An interval of 0 lets every beat scan, and two of four elements per scan means that two beats
  // cover the pool.
  fen_taskworld* world = MakeWorld("slice", 0, 4, 2);
  world->verbose = 1;
  AdvanceMs(10);
  fen_task* first = AddTask(world, 0, 1000, 7, 8);  // last run now: due after more than 1 ms
  fen_task* resting = AddTask(world, 2, 60'000'000);
  fen_task* last = AddTask(world, 3, 0, 9, 10);
  fen_task* unused = static_cast<fen_task*>(fen_array_element(world->task_pool, 1));
  // Adding the task at index 2 also took element 1; giving it back leaves a gap for the scan to
  // skip.
  fen_free_array_object(world->task_pool, unused);
  unused->in_use = 0;

  AdvanceMs(1);  // exactly the interval of the first task: not yet due
  Beat();
  EXPECT_EQ(world->scans, 1u);
  // The slice held elements 0 and 1, and only the first counts as a visit.
  EXPECT_EQ(world->visits, 1u);
  EXPECT_EQ(world->runs, 0u);
  EXPECT_EQ(world->scan_position, 2);

  // No time has passed. This slice holds the 60-second task, which rests, and the one with
  // interval 0, last run 1 ms ago, which runs. The position then wraps to 0.
  Beat();
  EXPECT_EQ(world->visits, 3u);
  EXPECT_EQ(world->runs, 1u);
  EXPECT_EQ(world->scan_position, 0);
  ASSERT_EQ(Runs::runs.size(), 1u);
  EXPECT_EQ(Runs::runs[0].task, last);
  EXPECT_EQ(std::make_pair(Runs::runs[0].argument1, Runs::runs[0].argument2), std::make_pair(9u, 10u));
  EXPECT_EQ(last->run_count, 1u);
  EXPECT_EQ(last->last_run, fen_time_usec());
  EXPECT_EQ(resting->run_count, 0u);
  EXPECT_NE(LogText().find("[task slice scan complete]\n"), std::string::npos);

  // The first task's last run is now 2 ms ago, more than its 1 ms.
  AdvanceMs(1);
  Beat();
  ASSERT_EQ(Runs::runs.size(), 2u);
  EXPECT_EQ(Runs::runs[1].task, first);
  EXPECT_EQ(std::make_pair(Runs::runs[1].argument1, Runs::runs[1].argument2), std::make_pair(7u, 8u));
}

TEST_F(TaskWorlds, TaskAnsweringNegativeIsFreedDuringTheScan) {
  fen_taskworld* world = MakeWorld("free", 0, 2, 2);
  fen_task* doomed = AddTask(world, 0, 0);
  fen_task* other = AddTask(world, 1, 0);
  const int32_t taken = fen_array_get(world->task_pool)->taken;
  AdvanceMs(5);
  // Both tasks answer negative in the same scan, so freeing the first must not keep the second
  // from being visited.
  Runs::answer = -1;
  Beat();
  EXPECT_EQ(Runs::runs.size(), 2u);
  EXPECT_EQ(world->task_count, 0);
  EXPECT_EQ(fen_array_get(world->task_pool)->taken, taken - 2);
  EXPECT_EQ(doomed->in_use, 0u);
  EXPECT_EQ(doomed->callback, nullptr);
  EXPECT_EQ(other->in_use, 0u);

  Runs::answer = 0;
  AdvanceMs(5);
  Beat();
  EXPECT_EQ(Runs::runs.size(), 2u);
  // Still the two visits from before: freed elements are passed over.
  EXPECT_EQ(world->visits, 2u);

  // Freeing twice is refused and must not push the task count below zero.
  EXPECT_EQ(fen_task_free(doomed), FEN_ESTATE);
  EXPECT_EQ(world->task_count, 0);
}

TEST_F(TaskWorlds, ElementCountBeyondThePoolIsABugAndNewerWorldsComeFirst) {
  fen_taskworld* older = MakeWorld("older", 0, 2, 3);
  // The world claims 5 elements over a pool of 2. A scan of three passes the empty element 0, runs
  // the task at 1, and reports the bug at index 2, where the position stays.
  older->element_count = 5;
  fen_task* older_task = AddTask(older, 1, 0);
  fen_taskworld* newer = MakeWorld("newer", 0, 1, 1);
  fen_task* newer_task = AddTask(newer, 0, 0);
  AdvanceMs(5);
  Beat();
  ASSERT_EQ(Runs::runs.size(), 2u);
  // Made last but run first, as worlds are served from the newest to the oldest.
  EXPECT_EQ(Runs::runs[0].task, newer_task);
  EXPECT_EQ(Runs::runs[1].task, older_task);
  EXPECT_EQ(older->scan_position, 2);
  EXPECT_EQ(LogText(), "Bug: task.c: fen_task_poll bug 1\n");

  AdvanceMs(5);
  Beat();
  // Only the newer world's task ran again. The older world's scan began at index 2, outside its
  // pool, and so reached no task.
  EXPECT_EQ(Runs::runs.size(), 3u);
  EXPECT_EQ(older->scans, 2u);
  EXPECT_EQ(older->visits, 1u);
}

class NoTaskWorlds : public fentest::FenTest {
 protected:
  // Zero task worlds means that no pool is made, and its number stays -1.
  void Limits(fen_limit* limits) override { limits->max_taskworlds = 0; }
};

TEST_F(NoTaskWorlds, HeartbeatRunsWithoutATaskWorldPool) {
  EXPECT_EQ(fen_taskworld_pool(), -1);
  Beat(3);
  EXPECT_EQ(LogText(), "");
}

}  // namespace
