// The benchmark programs' main: runs the cases as benchmark_main would, then the peers that need
// another environment once more in a child process, then prints each case's ratio to its peer.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/peer_ratios.h"

extern char** environ;

namespace {

using bench::Figure;
using bench::PeerRerun;

// Shows the runs as the console reporter does and keeps their figures.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  KeepingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred) figures.push_back(bench::FigureOf(run));
  }
  std::vector<Figure> figures;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The peers' figures from a child run under the setting: the arguments as given (repetitions and
// all) but for the filter and the output, which the child gets its own of.
std::vector<Figure> RunChild(const std::vector<std::string>& given, const std::set<std::string>& peers,
                             const PeerRerun& rerun) {
  std::string filter = "--benchmark_filter=^(";
  for (const std::string& peer : peers) filter += (filter.back() == '(' ? "" : "|") + peer;
  filter += ")(/.*)?$";
  const char* folder = std::getenv("TMPDIR");
  std::string out = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/bench-peer-XXXXXX";
  int fd = mkstemp(out.data());
  if (fd < 0) return {};
  close(fd);

  std::vector<std::string> arguments = {given[0], filter, "--benchmark_out=" + out, "--benchmark_out_format=json"};
  for (std::size_t i = 1; i < given.size(); ++i)
    if (!StartsWith(given[i], "--benchmark_filter") && !StartsWith(given[i], "--benchmark_out")) arguments.push_back(given[i]);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string setting = rerun.setting;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(setting.data());
  env.push_back(nullptr);

  std::cout << "\nOnce more with " << rerun.setting << ":" << std::endl;
  std::vector<Figure> figures;
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), env.data()) == 0 &&
      waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    figures = bench::FiguresFromJson(out);
  else
    std::cout << "the child run failed" << std::endl;
  unlink(out.c_str());
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the --benchmark_* flags out of argv; a child run needs them as given.
  const std::vector<std::string> given(argv, argv + argc);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::vector<std::pair<const PeerRerun*, std::vector<Figure>>> reruns;
  std::vector<const PeerRerun*> settings;
  for (const bench::Comparison& c : bench::Comparisons())
    if (c.rerun != nullptr && std::find(settings.begin(), settings.end(), c.rerun) == settings.end())
      settings.push_back(c.rerun);
  for (const PeerRerun* rerun : settings) {
    // Already under the setting (a child run, or asked for by hand): nothing to run again.
    const std::string setting = rerun->setting;
    if (std::getenv(setting.substr(0, setting.find('=')).c_str()) != nullptr) continue;
    std::set<std::string> peers;
    for (const bench::Comparison& c : bench::Comparisons()) {
      if (c.rerun != rerun) continue;
      for (const Figure& f : reporter.figures)
        if (f.function == c.peer) peers.insert(c.peer);
    }
    if (!peers.empty()) reruns.emplace_back(rerun, RunChild(given, peers, *rerun));
  }

  std::vector<bench::Ratio> ratios = bench::Ratios(reporter.figures, reruns);
  if (!ratios.empty()) {
    std::cout << "\nAgainst the peer (ours' speed over the peer's; above 1: ours is faster):\n";
    for (const bench::Ratio& r : ratios) {
      char value[32];
      std::snprintf(value, sizeof value, "%.3f", r.ratio);
      std::cout << "  " << r.ours << " / " << r.peer;
      if (r.label != nullptr) std::cout << " (" << r.label << ")";
      std::cout << ": " << value << "x in " << r.unit << "\n";
    }
    std::cout << std::flush;
  }
  benchmark::Shutdown();
  return 0;
}
