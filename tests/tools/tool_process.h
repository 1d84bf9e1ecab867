// Runs a Python program of tools/ from the source tree as a child process with the tests'
// interpreter, and reads its standard output and error through pipes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tooltest {

class ToolProcess {
 public:
  // tool: the path below tools/, e.g. "demo-file-server/starter-file-server".
  ToolProcess(const std::string& tool, const std::vector<std::string>& args);
  // A program still running is killed; either way it is reaped.
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  // The next whole line of standard output; nothing when the output ended or the time ran out.
  std::optional<std::string> ReadLine(int timeoutMs = 10000);
  // The port of a server, from its first line "PORT <n>"; 0 when it printed none.
  uint16_t Port();
  // The exit status (128 + the signal when a signal ended it), reading the pipes meanwhile;
  // nothing when it did not end in time.
  std::optional<int> Wait(int timeoutMs = 60000);
  // Sends the signal and waits for the end.
  std::optional<int> Stop(int signal, int timeoutMs = 10000);

  // What the program wrote that was not yet taken as lines, and all of its error output so far.
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  // Reads whatever the pipes hold within the time; false when both have ended.
  bool Pump(int timeoutMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};

struct ToolResult {
  int status = -1;  // -1: it did not end in time
  std::string out;
  std::string err;
};

// Runs a tool to its end.
ToolResult RunTool(const std::string& tool, const std::vector<std::string>& args, int timeoutMs = 120000);

}  // namespace tooltest
