/*
 * Starts a program with fork and execve and follows it through the pid and the stored exit status.
 * The status is set once, by the Wait call that reaps the child. From then on Wait repeats it, and
 * Kill and the destructor send nothing, because the system may have given the pid to another
 * process. WaitForLine complements this by watching a file that a running child writes.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment,
                           const std::string& outputFile) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (!outputFile.empty()) {
      int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
      close(out);
    }
    // Runs after the fork, so the parent's own environment stays as it is. The last argument lets
    // these values replace inherited ones.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of texts, so texts must not change between here and
    // execve.
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    execve(program.c_str(), argv.data(), environ);
    // Reached only when execve fails. Unlike exit, _exit neither runs the parent's exit handlers
    // nor flushes its copied output buffers a second time.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the killed child, which would otherwise stay a zombie until the test program ends.
    waitpid(pid_, &status, 0);
  }
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child killed by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // Checked after waitpid, so even a time-out of 0 looks at the child once.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Kill(int signal) {
  if (!status_ && pid_ > 0) kill(pid_, signal);
}

std::string BuiltProgram(const std::string& relative) {
  return std::string(STARTER_BINARY_DIR) + "/" + relative;
}

bool WaitForLine(const std::string& file, const std::vector<std::string>& texts, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Opens the file anew in each round, so it may appear late. A line caught half written is read
    // again in full next time.
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      bool all = true;
      for (const auto& text : texts) all = all && line.find(text) != std::string::npos;
      if (all) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testsupport
