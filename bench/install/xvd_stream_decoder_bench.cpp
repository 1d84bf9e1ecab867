// CXvdStreamDecoder against a plain zlib inflate loop over the same 64 MiB part, both fed in the
// 100 KiB chunks a download job reads. BM_XvdDecoderVsPlainInflate reports their ratio (target >= 0.9).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "bench/support/peer_ratios.h"
#include "install/xvd_decoder.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kPartSize = 64u << 20;
constexpr size_t kChunk = 100 * 1024;
// Room for the three 4-byte fields that Container() writes ahead of the zlib stream. The plain
// loop starts past them, while the decoder is fed them too.
constexpr size_t kHeader = 12;

// Game files: text-like tables and scripts with stretches of binary noise, like models and sounds.
Bytes GameLikeData(size_t size) {
  Bytes out;
  out.reserve(size);
  // A fixed seed yields the same bytes in every run, so figures from different runs rest on the
  // same input.
  std::uint32_t state = 20240611;
  // Drops the low 16 bits, which repeat after short cycles in a generator of this kind, and
  // returns 0 to 65535.
  auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  static const char* const kWords[] = {"model", "texture", "sound", "map", "npc", "item", "quest", "\r\n", " ", "="};
  while (out.size() < size) {
    // About one round in four adds 0 to 63 noise bytes, the others one word. Both inner loops also
    // test the size, so the result is cut at exactly the requested length, if need be in the
    // middle of a word.
    if (next() % 4 == 0) {
      for (int i = next() % 64; i > 0 && out.size() < size; --i) out.push_back(static_cast<unsigned char>(next()));
    } else {
      for (const char* w = kWords[next() % 10]; *w && out.size() < size; ++w) out.push_back(static_cast<unsigned char>(*w));
    }
  }
  return out;
}

// Built once, on the first call. The benchmarks fetch it before their timing loops, so generating
// and compressing the data is not measured.
const Bytes& Container() {
  static const Bytes container = [] {
    const Bytes data = GameLikeData(kPartSize);
    // Goes into compress2 as the room available and comes back as the compressed size. The resize
    // and the header fields below therefore have to follow that call.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(kHeader + length);
    compress2(out.data() + kHeader, &length, data.data(), static_cast<uLong>(data.size()), 6);
    out.resize(kHeader + length);
    const std::uint32_t fields[] = {0x1A43574D, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(length)};
    for (size_t f = 0; f < 3; ++f) {
      // Writes each field lowest byte first, whatever the host's byte order: the size 67108864
      // (0x04000000) becomes 00 00 00 04.
      for (size_t b = 0; b < 4; ++b) out[4 * f + b] = static_cast<unsigned char>(fields[f] >> (8 * b));
    }
    return out;
  }();
  return container;
}

class CountingReceiver : public IXvdReceiver {
 public:
  int OnData(const BYTE* block, DWORD count, UINT_PTR) override {
    bytes += count;
    // Uses the last byte of the block so that the output counts as read. Without the test, an
    // empty block would make the unsigned index wrap round.
    if (count > 0) benchmark::DoNotOptimize(block[count - 1]);
    return 0;
  }
  int OnEnd(UINT_PTR) override { return 0; }
  int OnError(int, UINT_PTR) override { return 0; }
  size_t bytes = 0;
};

// Builds a new decoder for each pass and returns the bytes that reached the receiver, not a result
// of Decode, so a decoder that stops early shows up as a short count. The receiver is declared
// first and so outlives the decoder that points to it.
size_t DecodeWithXvd(const Bytes& container) {
  CountingReceiver receiver;
  CXvdStreamDecoder decoder(&receiver, 0);
  for (size_t at = 0; at < container.size(); at += kChunk) {
    decoder.Decode(container.data() + at, static_cast<UINT>(std::min(kChunk, container.size() - at)));
  }
  return receiver.bytes;
}

size_t DecodeWithPlainInflate(const Bytes& container) {
  // Kept between calls, so the 512 KiB are allocated and cleared only once.
  static Bytes output(0x80000);
  z_stream s{};
  inflateInit(&s);
  size_t produced = 0;
  for (size_t at = kHeader; at < container.size(); at += kChunk) {
    s.next_in = const_cast<Bytef*>(container.data() + at);
    s.avail_in = static_cast<uInt>(std::min(kChunk, container.size() - at));
    // One input chunk can expand to more than the output buffer holds, so inflate is called with
    // an emptied buffer until the chunk is used up. Any code but Z_OK, the normal Z_STREAM_END
    // included, leaves this inner loop.
    while (s.avail_in > 0) {
      s.next_out = output.data();
      s.avail_out = static_cast<uInt>(output.size());
      const int code = inflate(&s, Z_NO_FLUSH);
      produced += output.size() - s.avail_out;
      benchmark::DoNotOptimize(output[0]);
      if (code != Z_OK) break;
    }
  }
  inflateEnd(&s);
  return produced;
}

void BM_PlainInflate(benchmark::State& state) {
  const Bytes& container = Container();
  size_t bytes = 0;
  // Sums the inflated bytes, so the reported speed is that of the output and not of the compressed
  // input.
  for (auto _ : state) bytes += DecodeWithPlainInflate(container);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainInflate)->Unit(benchmark::kMillisecond);

void BM_XvdStreamDecoder(benchmark::State& state) {
  const Bytes& container = Container();
  size_t bytes = 0;
  for (auto _ : state) bytes += DecodeWithXvd(container);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_XvdStreamDecoder)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const int kPeer = bench::ComparePeers("BM_XvdStreamDecoder", "BM_PlainInflate");

// Both decoders in turn within each iteration, so the ratio compares them under the same conditions.
void BM_XvdDecoderVsPlainInflate(benchmark::State& state) {
  const Bytes& container = Container();
  using Clock = std::chrono::steady_clock;
  Clock::duration xvd{}, plain{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const size_t a = DecodeWithXvd(container);
    const auto t1 = Clock::now();
    const size_t b = DecodeWithPlainInflate(container);
    const auto t2 = Clock::now();
    // Both must return the full 64 MiB; otherwise the two times would stand for different amounts
    // of work.
    if (a != kPartSize || b != kPartSize) state.SkipWithError("a decoder lost bytes");
    xvd += t1 - t0;
    plain += t2 - t1;
  }
  // Throughput of the decoder relative to the plain loop: plain time over decoder time.
  state.counters["ratio"] = std::chrono::duration<double>(plain).count() / std::chrono::duration<double>(xvd).count();
}
// The iteration count is fixed, so the ratio comes from the times summed over five passes of each
// decoder.
BENCHMARK(BM_XvdDecoderVsPlainInflate)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
