/*
 * Runs a Python script as a child process whose standard output arrives through a pipe, and
 * collects its exit status. The constructor sets the process id and the pipe's read end, which the
 * line reader and the wait then use. Waiting polls the Tarn library between checks, so connections
 * in the test process keep moving while the child runs. The stored status also tells the
 * destructor whether a child is left to kill and reap.
 */
#include "peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tarn/lib/tarn.h"

extern char** environ;

namespace tarntest {

PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copy on standard
  // output lacks that flag and survives.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_storage = {STARTER_PYTHON, std::string(STARTER_PEERS_DIR) + "/" + script};
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers refer into argv_storage, which must not change from here on.
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  if (posix_spawn(&pid_, STARTER_PYTHON, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, the reader sees end of file once the child's output
  // closes.
  close(pipe_fds[1]);
  out_ = pipe_fds[0];
}

PeerProcess::~PeerProcess() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::string PeerProcess::ReadLine(int timeout_ms) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 20) != 1) continue;
    char c;
    // End of file or an error drops a partial line and gives "".
    if (read(out_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

int PeerProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by a signal gives 128, so a finished child never looks like the -1 of a
      // running one.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      break;
    }
    tarn_poll(5);
  }
  return status_;
}

}  // namespace tarntest
