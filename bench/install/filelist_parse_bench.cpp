// ParseFileList over a large file information: time and heap per file record.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

#include "tests/install/filelist_writer.h"
#include "install/checker_app.h"
#include "tests/install/worker_access.h"

namespace {

using namespace filelist_fixture;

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

// A list shaped like the game's: names in a few dozen folders, one part for most files, several for
// the large ones.
std::string BuildList(int files) {
  FileList list;
  list.urlPath = "/files.example/kardena/parts/";
  std::string out;
  // Header() is called before any record is built, so the count has to be set up front.
  list.recordCount = static_cast<uint64_t>(files);
  out = list.Header();
  for (int i = 0; i < files; ++i) {
    File file = SimpleFile("data\\set" + std::to_string(i % 64) + "\\file" + std::to_string(i) + ".dat",
                           1000 + static_cast<uint64_t>(i) * 37);
    // Every 50th file, from file 0 on, gets the long form with three parts: 400 of 20000 files.
    if (i % 50 == 0) {
      file.shortForm = false;
      file.parts = {Part{.downloadSize = 70000, .name = "p" + std::to_string(i) + ".1"},
                    Part{.downloadSize = 80000, .name = "p" + std::to_string(i) + ".2"},
                    Part{.downloadSize = 900, .name = "p" + std::to_string(i) + ".3"}};
    }
    out += file.Build();
  }
  return out;
}

void BM_ParseFileList(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string data = BuildList(files);
  NoApp app;
  size_t heapPerFile = 0;
  for (auto _ : state) {
    auto worker = std::make_unique<CCheckerCore>();
    worker->SetAppServices(&app);
    // Read after the worker is built, so the difference below covers what the parse left allocated
    // and not the worker object itself.
    const size_t before = mallinfo2().uordblks;
    if (CCheckerCoreTestAccess::ParseFileList(*worker, data) != 0) state.SkipWithError("parse failed");
    // Overwritten in each iteration, so the counter reports the last parse.
    heapPerFile = (mallinfo2().uordblks - before) / static_cast<size_t>(files);
    // Destroying the parsed records stays out of the timing; building the empty worker is inside
    // it.
    state.PauseTiming();
    worker.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * files);
  // The rate is files times iterations over time, and kInvert turns it into seconds per file:
  // 20000 files parsed in 10 ms give 0.5 microseconds.
  state.counters["s_per_file"] = benchmark::Counter(
      static_cast<double>(files), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["heap_bytes_per_file"] = static_cast<double>(heapPerFile);
}

BENCHMARK(BM_ParseFileList)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
