// Cases measured against a peer (zlib, OpenSSL, a bare loop): after the run, main prints the ratio
// of each case's speed to its peer's, matched by arguments, from medians when there are repetitions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// A peer measured once more in a child process with one environment setting, such as OpenSSL
// with AES-NI masked off (its capability mask is read when it loads, never again).
struct PeerRerun {
  const char* setting;  // NAME=VALUE
  const char* label;    // printed beside the ratio
};

extern const PeerRerun kOpenSslWithoutAesNi;

// Registers `ours` (a benchmark function's name) to be compared with `peer`; with a rerun, with the
// peer's rerun figures too. Answers a value to initialise a static with.
int ComparePeers(const char* ours, const char* peer, const PeerRerun* rerun = nullptr);

struct Comparison {
  std::string ours, peer;
  const PeerRerun* rerun;  // or null
};
const std::vector<Comparison>& Comparisons();

// One figure of a run: the family's name, the rest of the run's name ("/4096"), the statistic
// ("" for a plain run, "median", ...), and its speeds per second (0 when not counted).
struct Figure {
  std::string function;
  std::string rest;
  std::string statistic;
  double bytes = 0, items = 0, runs = 0;
};

Figure FigureOf(const benchmark::BenchmarkReporter::Run& run);
// The figures of a child's run from its JSON output; empty when it cannot be read.
std::vector<Figure> FiguresFromJson(const std::string& path);

struct Ratio {
  std::string ours, peer;  // the two runs' names
  const char* label;       // the peer's rerun, or null
  const char* unit;        // what was compared: "bytes/s", "items/s" or "runs/s"
  double ratio = 0;        // ours' speed over the peer's
};

// The ratios of the registered pairs found among the figures; `reruns` holds the children's
// figures under each setting.
std::vector<Ratio> Ratios(const std::vector<Figure>& figures,
                          const std::vector<std::pair<const PeerRerun*, std::vector<Figure>>>& reruns);

}  // namespace bench
