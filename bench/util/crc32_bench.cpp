// CCrc32::Update against zlib's crc32 over the same buffers; main prints their ratio per size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <zlib.h>

#include "bench/support/peer_ratios.h"
#include "util/crc32.h"

namespace {

// 64 MiB of noise; each benchmark reads its first range(0) bytes.
const std::vector<unsigned char>& Buffer() {
  // Filled once, on the first call, then shared by both benchmarks, so they read identical bytes.
  static const std::vector<unsigned char> data = [] {
    std::vector<unsigned char> out(64u << 20);
    std::uint32_t state = 1;
    // The state wraps modulo 2^32 and its top byte is kept. The fixed seed makes every run use the
    // same data: the first state is 1015568748, giving byte 60.
    for (auto& b : out) b = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
    return out;
  }();
  return data;
}

void BM_CCrc32Update(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  // Fetched before the loop so that filling the buffer is not timed.
  const auto& data = Buffer();
  for (auto _ : state) {
    // A new object per iteration starts each checksum afresh, as the zero passed to zlib does.
    CCrc32 crc;
    crc.Update(data.data(), size);
    benchmark::DoNotOptimize(crc.GetValue());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(BM_CCrc32Update)->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);

void BM_ZlibCrc32(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const auto& data = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(size)));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
// The sizes must equal those above, since ratios are matched by arguments.
BENCHMARK(BM_ZlibCrc32)->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20);

[[maybe_unused]] const int kPeer = bench::ComparePeers("BM_CCrc32Update", "BM_ZlibCrc32");

}  // namespace
