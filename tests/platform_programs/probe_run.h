// One run of the probe program as a child process: its script, trace and standard error in a
// folder of their own, and the trace read back as parsed lines.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.h"
#include "support/temp_home.h"

namespace probe_test {

class ProbeRun {
 public:
  // Starts the probe with these script steps (none: no STARTER_SCRIPT) and extra variables.
  ProbeRun(const std::vector<std::string>& steps, std::map<std::string, std::string> environment = {});

  std::optional<int> Wait(int timeoutMs = 30000) { return child_->Wait(timeoutMs); }
  void Kill(int signal) { child_->Kill(signal); }
  int Pid() const { return child_->Pid(); }

  std::vector<nlohmann::json> Trace() const;
  std::vector<nlohmann::json> TraceOf(const std::string& ev) const;
  std::string Errors() const;
  // Waits until a trace line holds every given member with that value.
  bool WaitForTrace(const nlohmann::json& match, int timeoutMs = 20000) const;

  std::string TracePath() const { return (folder_.path() / "trace.jsonl").string(); }

 private:
  testsupport::TempDir folder_{"probe"};
  std::unique_ptr<testsupport::ChildProcess> child_;
};

// Whether the line has every member of match with an equal value.
bool Matches(const nlohmann::json& line, const nlohmann::json& match);

}  // namespace probe_test
