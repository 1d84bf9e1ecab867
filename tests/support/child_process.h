// Runs a program of the build as a child process with extra environment variables, for tests of
// whole programs. The child is killed and reaped when the object dies.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // With an output file, the child's standard output goes there.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment,
               const std::string& outputFile = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status (128 + signal for a signal), or nothing when it did not end in time.
  std::optional<int> Wait(int timeoutMs);
  void Kill(int signal);
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The path of a program built in this build tree, relative to its binary folder.
std::string BuiltProgram(const std::string& relative);

// Polls until the file holds a line containing every given text, or the time runs out.
bool WaitForLine(const std::string& file, const std::vector<std::string>& texts, int timeoutMs);

}  // namespace testsupport
