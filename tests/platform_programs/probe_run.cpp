/*
 * Runs the probe through a shell with its script, trace and standard error in a temporary folder.
 * Each query reads the trace file again from the start, so it can be polled while the child still
 * runs.
 */
#include "probe_run.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace probe_test {

ProbeRun::ProbeRun(const std::vector<std::string>& steps, std::map<std::string, std::string> environment) {
  // emplace keeps an entry that is already there, so a caller's own STARTER_ variables win.
  environment.emplace("STARTER_TRACE", TracePath());
  if (!steps.empty()) {
    std::string script;
    for (const std::string& step : steps) script += step + "\n";
    testsupport::WriteFile(folder_.path() / "script", script);
    environment.emplace("STARTER_SCRIPT", (folder_.path() / "script").string());
  }
  // The shell only redirects standard error; the probe and the file are its arguments.
  child_ = std::make_unique<testsupport::ChildProcess>(
      "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>\"$1\"", PROBE_PROGRAM,
                                          (folder_.path() / "stderr").string()},
      environment);
}

std::vector<nlohmann::json> ProbeRun::Trace() const {
  std::vector<nlohmann::json> lines;
  std::ifstream in(TracePath());
  for (std::string line; std::getline(in, line);) {
    // Parsing without exceptions drops a line the child has only half written; a later read picks
    // it up whole.
    nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) lines.push_back(std::move(parsed));
  }
  return lines;
}

std::vector<nlohmann::json> ProbeRun::TraceOf(const std::string& ev) const {
  std::vector<nlohmann::json> lines;
  for (auto& line : Trace())
    if (line.value("ev", "") == ev) lines.push_back(line);
  return lines;
}

std::string ProbeRun::Errors() const {
  std::ifstream in(folder_.path() / "stderr");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Extra members of the line are ignored: {"ok":true} matches {"n":1,"ok":true}. A null in match
// still needs the member to be present.
bool Matches(const nlohmann::json& line, const nlohmann::json& match) {
  for (auto& [key, value] : match.items())
    if (!line.contains(key) || line[key] != value) return false;
  return true;
}

bool ProbeRun::WaitForTrace(const nlohmann::json& match, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (const auto& line : Trace())
      if (Matches(line, match)) return true;
    // Checked after reading, so even a timeout of 0 looks at the trace once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace probe_test
