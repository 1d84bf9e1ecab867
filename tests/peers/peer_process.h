// Starts a Python test peer of this folder as a child process and reads its report lines. The
// peer's standard output is a pipe; the child is stopped and reaped when the object dies.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testpeers {

class PeerProcess {
 public:
  // Runs STARTER_PYTHON STARTER_PEERS_DIR/script args...
  PeerProcess(const std::string& script, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv_text = {STARTER_PYTHON, std::string(STARTER_PEERS_DIR) + "/" + script};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      for (auto& text : argv_text) argv.push_back(text.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }

  ~PeerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }

  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The next report line; pump runs between short waits (the peer may wait on what pump moves).
  // Nothing when the peer ended its output or the time ran out.
  std::optional<std::string> ReadLine(const std::function<void()>& pump = {}, int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      if (eof_ || std::chrono::steady_clock::now() > deadline) return std::nullopt;
      if (pump) pump();
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, pump ? 1 : 50) > 0) {
        char chunk[4096];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) {
          eof_ = true;
        } else {
          buffer_.append(chunk, static_cast<size_t>(n));
        }
      }
    }
  }

  // Skips lines until one starts with prefix and gives the rest of it.
  std::optional<std::string> WaitFor(const std::string& prefix, const std::function<void()>& pump = {},
                                     int timeout_ms = 10000) {
    for (;;) {
      auto line = ReadLine(pump, timeout_ms);
      if (!line) return std::nullopt;
      if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
    }
  }

  // The port of a listening peer (its first report line).
  uint16_t Port() {
    auto text = WaitFor("PORT ");
    if (!text) throw std::runtime_error("peer did not report its port");
    return static_cast<uint16_t>(std::stoi(*text));
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace testpeers
