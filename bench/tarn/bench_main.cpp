// Runs the benchmarks, then the OpenSSL EVP case once more in a child process with AES-NI
// switched off (OpenSSL reads its capability mask when it loads, so it cannot change in-process).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kNoAesNi = "OPENSSL_ia32cap=~0x200000000000000";

void RunWithoutAesNi(int argc, char** argv) {
  std::vector<std::string> arguments = {argv[0], "--benchmark_filter=BM_OpenSslEvpAes128Cbc"};
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_filter", 18) != 0) arguments.emplace_back(argv[i]);
  std::vector<char*> child_argv;
  for (std::string& a : arguments) child_argv.push_back(a.data());
  child_argv.push_back(nullptr);
  std::vector<char*> child_env;
  std::string mask = kNoAesNi;
  for (char** e = environ; *e != nullptr; ++e) child_env.push_back(*e);
  child_env.push_back(mask.data());
  child_env.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, child_argv.data(), child_env.data()) == 0)
    waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::getenv("OPENSSL_ia32cap") == nullptr) RunWithoutAesNi(argc, argv);
  return 0;
}
