// The installed-file check over present files against a bare stat() loop over the same files, in
// the same run: time per file of each and their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/install/filelist_writer.h"
#include "install/checker_app.h"
#include "tests/install/worker_access.h"

namespace {

namespace fs = std::filesystem;
using namespace filelist_fixture;
using Clock = std::chrono::steady_clock;

// The Unix epoch counted in 100 ns FILETIME ticks since 1601. Taking it off a FILETIME and
// dividing by the ticks per second gives the seconds that utimensat expects.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Offers no folder and no buffer; the benchmark hands the worker its list through ParseFileList
// and its folder through SetGameFolder instead.
class NoApp final : public ICheckerAppServices {
 public:
  BOOL GetGameFolder(CString& folder) override {
    folder.Empty();
    return FALSE;
  }
  const BYTE* GetBufferData() override { return nullptr; }
  DWORD GetBufferSize() override { return 0; }
  BOOL IsAllFilesSelected() override { return TRUE; }
};

// Answers the check's two notifications as the install page would.
class QueueServer {
 public:
  explicit QueueServer(CCheckerCore& worker) : worker_(worker), thread_([this] { Serve(); }) {}
  // stop_ must be set before the join, or Serve would loop for ever. The benchmark declares its
  // QueueServer after the worker, so this runs first and the thread has ended before the worker is
  // destroyed.
  ~QueueServer() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Serve() {
    while (!stop_) {
      {
        // The lock covers both the test and the clearing, and the inner block releases it before
        // the yield, so another thread can take it between rounds.
        CUpdateNotifyLock lock;
        if (worker_.GetNotifyList().HasRecords()) {
          worker_.ClearNotifications();
          continue;
        }
      }
      std::this_thread::yield();
    }
  }
  CCheckerCore& worker_;
  std::atomic<bool> stop_{false};
  // Declared last because members are initialised in this order: Serve reads worker_ and stop_ as
  // soon as the thread starts.
  std::thread thread_;
};

// A game folder of present files, each with the size and time the list gives.
struct GameFolder {
  explicit GameFolder(int files) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/check-bench-XXXXXX";
    root = mkdtemp(pattern.data());
    for (int i = 0; i < files; ++i) {
      // Spreads the files over at most 100 folders: with 50000 files, set0 to set99 hold 500 each.
      const std::string folder = "set" + std::to_string(i % 100);
      const std::string name = "file" + std::to_string(i) + ".dat";
      fs::create_directories(root / folder);
      const fs::path host = root / folder / name;
      // Sizes run from 0 to 4095 bytes and then repeat, so files 0 and 4096 are both empty.
      const uint64_t size = static_cast<uint64_t>(i % 4096);
      std::ofstream(host, std::ios::binary) << std::string(size, 'x');
      const uint64_t time = kFileTime2020 + static_cast<uint64_t>(i) * 7 * kFileTimeTicksPerSecond;
      timespec times[2];
      times[0].tv_sec = static_cast<time_t>((time - kUnixEpochAsFileTime) / kFileTimeTicksPerSecond);
      times[0].tv_nsec = 0;
      times[1] = times[0];
      // The stream above is a temporary, closed at the end of its statement, so the time is set
      // after the last write and that write can't replace it.
      utimensat(AT_FDCWD, host.c_str(), times, 0);
      list.files.push_back(SimpleFile(folder + "\\" + name, size, time));
      hostPaths.push_back(host.string());
    }
  }
  ~GameFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, ignored);
  }
  fs::path root;
  FileList list;
  std::vector<std::string> hostPaths;
};

void BM_CheckInstalledFilesVersusStat(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const GameFolder game(files);
  NoApp app;
  CCheckerCore worker;
  worker.SetAppServices(&app);
  if (CCheckerCoreTestAccess::ParseFileList(worker, game.list.Build()) != 0) state.SkipWithError("parse failed");
  worker.SetGameFolder((game.root.string() + "/").c_str());
  QueueServer page(worker);

  Clock::duration checkTime{}, statTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const int updates = CCheckerCoreTestAccess::CheckInstalledFiles(worker);
    const Clock::time_point middle = Clock::now();
    struct stat status {};
    long long sizes = 0;
    for (const std::string& path : game.hostPaths) {
      if (stat(path.c_str(), &status) == 0) sizes += status.st_size;
    }
    const Clock::time_point end = Clock::now();
    benchmark::DoNotOptimize(sizes);
    // A count other than 0 means the check took some file for outdated, so its time would no
    // longer be that of a folder of present files.
    if (updates != 0) state.SkipWithError("every file should be up to date");
    checkTime += middle - start;
    statTime += end - middle;
  }
  // File visits over the whole run: 10 iterations over 50000 files divide the summed times by
  // 500000.
  const double perRun = static_cast<double>(state.iterations()) * files;
  const double checkNs = std::chrono::duration<double, std::nano>(checkTime).count() / perRun;
  const double statNs = std::chrono::duration<double, std::nano>(statTime).count() / perRun;
  state.counters["check_ns_per_file"] = checkNs;
  state.counters["stat_ns_per_file"] = statNs;
  state.counters["check_to_stat"] = checkNs / statNs;
}

BENCHMARK(BM_CheckInstalledFilesVersusStat)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
