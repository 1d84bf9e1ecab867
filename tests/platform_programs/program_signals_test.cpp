// A whole program on the layer ignores the signals that would end it without a word: a write to a
// closed socket (SIGPIPE) and a write beyond the file-size limit (SIGXFSZ) fail with their errors.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "probe_run.h"

namespace probe_test {
namespace {

// The set of ignored signals of a running process, from /proc.
unsigned long long IgnoredSignals(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

TEST(ProgramSignals, WritePipeAndFileSizeSignalsAreIgnored) {
  // Dispositions are inherited: the program must set them itself.
  signal(SIGXFSZ, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  ProbeRun run({R"({"do":"until","match":{"ev":"never"},"ms":20000})"});
  ASSERT_TRUE(run.WaitForTrace({{"ev", "start"}})) << run.Errors();
  const unsigned long long ignored = IgnoredSignals(run.Pid());
  run.Kill(SIGKILL);
  run.Wait();
  EXPECT_NE(ignored & (1ull << (SIGXFSZ - 1)), 0u);
  EXPECT_NE(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

}  // namespace
}  // namespace probe_test
