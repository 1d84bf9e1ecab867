/*
 * Starts a tool as a child process and collects what it prints without letting it block. The
 * constructor forks and keeps the read ends of two pipes, and Pump moves their contents into out_
 * and err_. ReadLine and Wait both call Pump while they wait, so output keeps flowing whichever of
 * them the caller uses. Once status_ is set the child has been reaped, and its pid must not be
 * signalled or waited for again.
 */
#include "tool_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace tooltest {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever".
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ToolProcess::ToolProcess(const std::string& tool, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  if (pipe(err) != 0) {
    // The destructor does not run when a constructor throws, so the first pipe is closed by hand.
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  std::vector<std::string> texts = {STARTER_PYTHON, std::string(STARTER_SOURCE_DIR) + "/tools/" + tool};
  texts.insert(texts.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and Wait reports 127.
    _exit(127);
  }
  // The parent must give up its write ends, or its reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

ToolProcess::~ToolProcess() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool ToolProcess::Pump(int timeoutMs) {
  std::vector<pollfd> fds;
  if (outFd_ >= 0) fds.push_back({outFd_, POLLIN, 0});
  if (errFd_ >= 0) fds.push_back({errFd_, POLLIN, 0});
  if (fds.empty()) return false;
  // A timeout is not an end: the pipes are still open, so the caller may try again.
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return true;
  for (const pollfd& fd : fds) {
    // A hang-up has to be read as well, since the read of 0 bytes is what marks the pipe as ended.
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    char chunk[4096];
    const ssize_t n = read(fd.fd, chunk, sizeof chunk);
    const bool isOut = fd.fd == outFd_;
    if (n <= 0) {
      close(fd.fd);
      (isOut ? outFd_ : errFd_) = -1;
    } else {
      (isOut ? out_ : err_).append(chunk, static_cast<size_t>(n));
    }
  }
  return true;
}

std::optional<std::string> ToolProcess::ReadLine(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto newline = out_.find('\n');
    // Looked for before the end and the deadline are checked, so a line already buffered is still
    // returned. A last piece without a newline stays in out_.
    if (newline != std::string::npos) {
      std::string line = out_.substr(0, newline);
      out_.erase(0, newline + 1);
      return line;
    }
    if (outFd_ < 0 || Clock::now() >= deadline) return std::nullopt;
    Pump(std::min(Remaining(deadline), 50));
  }
}

uint16_t ToolProcess::Port() {
  const auto line = ReadLine();
  if (!line || line->rfind("PORT ", 0) != 0) return 0;
  // "PORT 8080" leaves "8080" after its first five characters.
  return static_cast<uint16_t>(std::stoi(line->substr(5)));
}

std::optional<int> ToolProcess::Wait(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!status_) {
    int status = 0;
    // Does not block, so the pipes can be emptied between checks. A child stuck writing to a full
    // pipe would never exit.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // With both pipes ended Pump returns at once, and the sleep keeps the loop from spinning.
    if (!Pump(10)) usleep(10000);
  }
  // What the program wrote before its end; a pipe still held open elsewhere is not waited for long.
  const auto drained = Clock::now() + std::chrono::seconds(1);
  while ((outFd_ >= 0 || errFd_ >= 0) && Clock::now() < drained) Pump(50);
  return status_;
}

std::optional<int> ToolProcess::Stop(int signal, int timeoutMs) {
  if (!status_) kill(pid_, signal);
  return Wait(timeoutMs);
}

ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args, int timeoutMs) {
  ToolProcess process(tool, args);
  ToolResult result;
  // On a timeout the status is -1, and the destructor kills the child when this function returns.
  result.status = process.Wait(timeoutMs).value_or(-1);
  result.out = process.Out();
  result.err = process.Err();
  return result;
}

}  // namespace tooltest
