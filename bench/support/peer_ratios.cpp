/*
 * Pairs benchmark cases with their peers and works out how fast each is relative to the other.
 * ComparePeers fills one list shared by the whole program, and it has to be called before Ratios
 * reads that list; the benchmarks do so while their namespace-scope constants are initialised.
 * Results arrive as Figures, either from the reporter's runs through FigureOf or from a child
 * run's JSON through FiguresFromJson, and both split a name the same way so that they can be
 * matched. Ratios then picks one figure per case and argument set and divides ours by the peer's.
 */
#include "bench/support/peer_ratios.h"

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

namespace bench {
namespace {

std::vector<Comparison>& Registered() {
  // A local static is made on first use, so ComparePeers works from another file's static
  // initialiser, whatever order the files are initialised in.
  static std::vector<Comparison> comparisons;
  return comparisons;
}

// A missing counter gives 0, which Compare takes as not measured.
double Counted(const benchmark::UserCounters& counters, const char* name) {
  auto it = counters.find(name);
  return it == counters.end() ? 0 : it->second.value;
}

// The figure that stands for a case: its median when repeated, else the middle of its plain runs.
const Figure* Representative(const std::vector<Figure>& figures, const std::string& function, const std::string& rest) {
  std::vector<const Figure*> plain;
  for (const Figure& f : figures) {
    if (f.function != function || f.rest != rest) continue;
    // A median wins wherever it stands in the list; other aggregates, such as the mean, are passed
    // over. The pointer returned points into figures, which must outlive it.
    if (f.statistic == "median") return &f;
    if (f.statistic.empty()) plain.push_back(&f);
  }
  if (plain.empty()) return nullptr;
  std::sort(plain.begin(), plain.end(), [](const Figure* a, const Figure* b) { return a->runs < b->runs; });
  // With an even count this is the faster of the two middle runs: index 2 of 4.
  return plain[plain.size() / 2];
}

// Uses the first measure that both sides have, so a case with only bytes against one with only
// items falls back to runs per second. Speeds of 300 and 200 MB/s give 1.5. On false, ratio is
// left as it was.
bool Compare(const Figure& ours, const Figure& peer, Ratio* ratio) {
  if (ours.bytes > 0 && peer.bytes > 0) {
    ratio->unit = "bytes/s";
    ratio->ratio = ours.bytes / peer.bytes;
  } else if (ours.items > 0 && peer.items > 0) {
    ratio->unit = "items/s";
    ratio->ratio = ours.items / peer.items;
  } else if (ours.runs > 0 && peer.runs > 0) {
    ratio->unit = "runs/s";
    ratio->ratio = ours.runs / peer.runs;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Ratios matches reruns by address, so cases that share this setting must point to this one
// object. The setting keeps the NAME=value form because main cuts the variable's name off at the
// equals sign.
const PeerRerun kOpenSslWithoutAesNi{"OPENSSL_ia32cap=~0x200000200000000", "OpenSSL without AES-NI"};

int ComparePeers(const char* ours, const char* peer, const PeerRerun* rerun) {
  Registered().push_back({ours, peer, rerun});
  // The count serves to give callers a value, so that a namespace-scope constant can do the
  // registering.
  return static_cast<int>(Registered().size());
}

const std::vector<Comparison>& Comparisons() { return Registered(); }

Figure FigureOf(const benchmark::BenchmarkReporter::Run& run) {
  Figure f;
  f.function = run.run_name.function_name;
  std::string name = run.run_name.str();
  // Keeps what follows the function name: BM_ParseFileList/20000 leaves /20000. The min keeps
  // substr from throwing should the full name be the shorter one.
  f.rest = name.substr(std::min(name.size(), f.function.size()));
  f.statistic = run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate ? run.aggregate_name : "";
  f.bytes = Counted(run.counters, "bytes_per_second");
  f.items = Counted(run.counters, "items_per_second");
  // The time is in the run's own unit, and the multiplier is that unit's count per second: 50 ms
  // becomes 0.05 s, hence 20 runs per second.
  const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
  f.runs = seconds > 0 ? 1 / seconds : 0;
  return f;
}

std::vector<Figure> FiguresFromJson(const std::string& path) {
  std::ifstream in(path);
  // With exceptions turned off, an unreadable or broken report comes back as discarded and ends in
  // an empty list.
  nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  std::vector<Figure> figures;
  if (report.is_discarded() || !report.contains("benchmarks") || !report["benchmarks"].is_array()) return figures;
  static const std::map<std::string, double> kPerSecond = {{"ns", 1e9}, {"us", 1e6}, {"ms", 1e3}, {"s", 1}};
  for (const auto& run : report["benchmarks"]) {
    if (run.value("error_occurred", false) || !run.contains("run_name")) continue;
    Figure f;
    std::string name = run["run_name"].get<std::string>();
    std::size_t slash = name.find('/');
    f.function = name.substr(0, slash);
    // Keeps the slash, so that the rest equals the one FigureOf cuts from the same name.
    f.rest = slash == std::string::npos ? "" : name.substr(slash);
    f.statistic = run.value("run_type", "") == "aggregate" ? run.value("aggregate_name", "") : "";
    f.bytes = run.value("bytes_per_second", 0.0);
    f.items = run.value("items_per_second", 0.0);
    auto unit = kPerSecond.find(run.value("time_unit", "ns"));
    const double time = run.value("real_time", 0.0);
    if (unit != kPerSecond.end() && time > 0) f.runs = unit->second / time;
    figures.push_back(f);
  }
  return figures;
}

std::vector<Ratio> Ratios(const std::vector<Figure>& figures,
                          const std::vector<std::pair<const PeerRerun*, std::vector<Figure>>>& reruns) {
  std::vector<Ratio> out;
  for (const Comparison& c : Comparisons()) {
    // The distinct argument suffixes of our case, in the order first seen, so repetitions and
    // aggregates lead to one comparison and not several.
    std::vector<std::string> rests;
    for (const Figure& f : figures)
      if (f.function == c.ours && std::find(rests.begin(), rests.end(), f.rest) == rests.end()) rests.push_back(f.rest);
    for (const std::string& rest : rests) {
      const Figure* ours = Representative(figures, c.ours, rest);
      if (ours == nullptr) continue;
      Ratio ratio{c.ours + rest, c.peer + rest, nullptr, "", 0};
      if (const Figure* peer = Representative(figures, c.peer, rest); peer != nullptr && Compare(*ours, *peer, &ratio))
        out.push_back(ratio);
      // Only the peer's figure comes from the child run; ours is still the one from this process.
      // These ratios carry the setting's label, while the one above has none.
      for (const auto& [rerun, childFigures] : reruns) {
        if (rerun != c.rerun) continue;
        Ratio again{c.ours + rest, c.peer + rest, rerun->label, "", 0};
        if (const Figure* peer = Representative(childFigures, c.peer, rest);
            peer != nullptr && Compare(*ours, *peer, &again))
          out.push_back(again);
      }
    }
  }
  return out;
}

}  // namespace bench
