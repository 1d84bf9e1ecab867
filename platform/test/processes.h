// Process starts and shell opens as tests see them: every start is recorded with its fields; in
// recording mode nothing runs and the calls answer success.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plat::test {

struct StartRecord {
  enum class Kind { Process, Shell };
  Kind kind = Kind::Process;
  // A process start: CreateProcessA's application name and command line as given, the host
  // argument vector that runs, the creation flags, the host folder it starts in ("" = ours) and
  // whether it runs at idle priority (nice 19).
  std::optional<std::string> app;
  std::string cmd;
  std::vector<std::string> argv;
  DWORD flags = 0;
  std::string dir;
  bool idle = false;
  // A shell open.
  std::string verb;
  std::string file;
  std::string params;
  int show = 0;
  bool run = false;  // false when recorded instead of run
};

// From now until the next Reset, process starts and shell opens are recorded, not run.
void RecordProcesses(bool on = true);
// Every start since the last Reset, in order (recorded or run).
std::vector<StartRecord> Recorded();

}  // namespace plat::test

namespace plat::test::detail {

bool RecordingProcesses();
void AddRecord(StartRecord record);

}  // namespace plat::test::detail
