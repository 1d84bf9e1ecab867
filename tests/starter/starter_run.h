// Runs the starter program with the trace presenter, a script and the virtual clock, in the
// test's temporary HOME, and reads its trace.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_home.h"

// Starts the starter in its constructor, steered by a script file and environment variables, and
// reads back the trace file it writes. The script has to be on disk before the child starts, so
// the constructor writes it first. Trace() and Find() read the file anew at each call and keep
// nothing, so they belong after Wait() when a test needs the full trace.
class StarterRun {
 public:
  StarterRun(const std::string& name, const std::vector<std::string>& script,
             std::map<std::string, std::string> extra = {})
      : trace_((folder_.path() / (name + ".trace")).string()) {
    const std::string scriptFile = (folder_.path() / (name + ".script")).string();
    std::string text;
    for (const auto& line : script) text += line + "\n";
    testsupport::WriteFile(scriptFile, text);
    std::map<std::string, std::string> environment = {
        {"STARTER_PRESENTER", "trace"}, {"STARTER_TRACE", trace_},
        {"STARTER_SCRIPT", scriptFile}, {"STARTER_CLOCK", "virtual"}};
    // Applied last, so a test can replace the defaults above, such as the clock, as well as add
    // variables.
    for (auto& [key, value] : extra) environment[key] = value;
    child_ = std::make_unique<testsupport::ChildProcess>(testsupport::BuiltProgram("tools/starter"),
                                                         std::vector<std::string>{}, environment);
  }

  // The result is empty when the program has not ended in time, which is distinct from an exit
  // status.
  std::optional<int> Wait(int timeoutMs = 60000) { return child_->Wait(timeoutMs); }
  void Kill(int signal) { child_->Kill(signal); }
  bool WaitForLine(const std::vector<std::string>& texts, int timeoutMs = 30000) {
    return testsupport::WaitForLine(trace_, texts, timeoutMs);
  }

  std::vector<nlohmann::ordered_json> Trace() const {
    std::vector<nlohmann::ordered_json> lines;
    std::string all;
    try {
      all = testsupport::ReadFile(trace_);
    } catch (...) {
      // A trace that cannot be read, for instance before the program has made it, counts as one
      // without lines.
      return lines;
    }
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      // A last line without a line end is still taken. If the program is in the middle of writing
      // it, the parse below throws.
      if (end == std::string::npos) end = all.size();
      if (end > start) lines.push_back(nlohmann::ordered_json::parse(all.substr(start, end - start)));
      start = end + 1;
    }
    return lines;
  }

  // The lines of one event whose members all equal the given ones.
  std::vector<nlohmann::ordered_json> Find(const nlohmann::ordered_json& match) const {
    std::vector<nlohmann::ordered_json> found;
    for (const auto& line : Trace()) {
      bool all = true;
      // The test for the key must come first, as reading a missing key of a constant object is
      // undefined. Values must agree in type too: 1 does not match "1". An empty match finds every
      // line.
      for (const auto& [key, value] : match.items()) all = all && line.contains(key) && line[key] == value;
      if (all) found.push_back(line);
    }
    return found;
  }

 private:
  // Declared first because the initialiser of trace_ uses it; it also outlives child_ on
  // destruction.
  testsupport::TempDir folder_{"run"};
  std::string trace_;
  std::unique_ptr<testsupport::ChildProcess> child_;
};
