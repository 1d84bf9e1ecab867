// The probe program with cipher options, from outside: two probes with the same cipher settings
// echo records to each other, a probe talks to the independent Python peer, differing key
// lengths cannot connect, and settings the library refuses are usage errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "peers/peer_process.h"

namespace {

using testpeers::PeerProcess;

const std::string kProbe = std::string(STARTER_BINARY_DIR) + "/tools/fenprobe/fenprobe";

// Gives the command's standard output and its exit code, or -1 if the shell did not exit normally.
// Standard error is not captured, so commands that expect complaints redirect it themselves.
std::pair<std::string, int> RunShell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A probe listening with these options; stopped (SIGTERM) and reaped when the object dies.
class ListeningProbe {
 public:
  // Returns only after the probe has printed its listening line, so a client may connect as soon
  // as the object exists. If the pipe fails, pid_ and out_ keep their defaults and the destructor
  // has nothing to do.
  explicit ListeningProbe(const std::vector<std::string>& options) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<std::string> args = {kProbe, "listen", "0", "--once"};
    args.insert(args.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      // execv wants a null-terminated array of mutable pointers; they point into args, which lives
      // until the process image is replaced.
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // _exit and not exit, so a failed execv does not run the test program's exit handlers or
      // flush its copied output buffers in the child.
      _exit(127);
    }
    // With the parent's write end closed, fgets sees end of file if the probe dies before
    // printing, instead of blocking forever.
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
    char line[64] = {};
    if (out_ != nullptr && fgets(line, sizeof line, out_) != nullptr) std::sscanf(line, "listening on %d", &port_);
  }
  // With --once the probe may have ended already. It remains a zombie until waitpid, so its pid
  // cannot have been reused and the signal does no harm.
  ~ListeningProbe() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) fclose(out_);
  }
  // A copy would signal the same pid and close the same stream a second time.
  ListeningProbe(const ListeningProbe&) = delete;
  ListeningProbe& operator=(const ListeningProbe&) = delete;

  std::string Port() const { return std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int port_ = 0;
};

// Puts a space before each option, so the result can be appended directly to a command.
std::string Joined(const std::vector<std::string>& options) {
  std::string text;
  for (const std::string& option : options) text += " " + option;
  return text;
}

TEST(CipherProbe, ProbesWithTheSameCipherSettingsEchoEachOther) {
  const std::vector<std::vector<std::string>> settings = {
      {"--cipher-flags", "0x1", "--key-length", "8"}, {"--cipher-flags", "2"}, {"--cipher-flags", "0x2000"}};
  for (const auto& options : settings) {
    SCOPED_TRACE(Joined(options));
    ListeningProbe listener(options);
    // Three records go out: hex with spaces, an empty line and plain hex. The echo prints them
    // without spaces, and the empty record keeps its own line.
    auto [out, status] = RunShell("printf '17 00 00\\n\\nabcd\\n' | " + kProbe + " connect 127.0.0.1 " +
                                  listener.Port() + " --records 3" + Joined(options));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "170000\n\nabcd\n");
  }
}

TEST(CipherProbe, ProbeTalksToTheIndependentPeer) {
  PeerProcess peer("fen_cipher_peer.py", {"--cipher", "rijndael", "--key-length", "32", "--echo"});
  auto [out, status] = RunShell("printf 'c0ffee\\n' | " + kProbe + " connect 127.0.0.1 " + std::to_string(peer.Port()) +
                                " --records 1 --cipher-flags 0x2 --key-length 32");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "c0ffee\n");
  // The peer's own report shows it deciphered the record, which the echo alone would not prove.
  EXPECT_EQ(peer.WaitFor("RECV "), "c0ffee");
}

TEST(CipherProbe, DifferentKeyLengthsCannotConnect) {
  ListeningProbe listener({"--cipher-flags", "0x1", "--key-length", "16"});
  auto [out, status] = RunShell("echo 41 | " + kProbe + " connect 127.0.0.1 " + listener.Port() +
                                " --cipher-flags 0x1 --key-length 20 2>/dev/null");
  // A failed connection ends with 2, apart from the 64 of a usage error.
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "");
}

// 0x4 has no cipher bit, 0x6001 turns off both directions of a cipher, 3 is too short for Blowfish
// and 20 is no Rijndael length. The last two are a value that is no number and an option without
// its value.
TEST(CipherProbe, SettingsTheLibraryRefusesAreUsageErrors) {
  for (const char* options : {"--cipher-flags 0x4", "--cipher-flags 0x6001", "--cipher-flags 0x1 --key-length 3",
                              "--cipher-flags 0x2 --key-length 20", "--cipher-flags x1", "--key-length"}) {
    SCOPED_TRACE(options);
    // Status 64 rather than 2 shows the options are refused before a connection is tried. The
    // listening form must also exit by itself, or RunShell would wait for it.
    EXPECT_EQ(RunShell(kProbe + " connect 127.0.0.1 1 " + options + " </dev/null 2>/dev/null").second, 64);
    EXPECT_EQ(RunShell(kProbe + " listen 0 " + options + " 2>/dev/null").second, 64);
  }
}

}  // namespace
