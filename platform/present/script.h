// Scripted input: one JSON step per line, run one at a time at paint points. A step that cannot be
// done, or a modal window opening with no steps left, ends the process with status 3.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <nlohmann/json.hpp>

namespace plat {

class TracePresenter;

class Script {
 public:
  // Parses the lines (blank and '#' lines skipped); false with a text for a bad line.
  static std::unique_ptr<Script> Parse(const std::vector<std::string>& lines, std::string* error);
  static std::unique_ptr<Script> Load(const char* path, std::string* error);

  explicit Script(TracePresenter* trace);
  void Attach(TracePresenter* trace) { trace_ = trace; }

  // Runs the next step (or goes on with an `until`); true when something was done.
  bool Step();
  void AddWaitFds(std::vector<pollfd>& fds);
  bool Finished() const { return next_ >= steps_.size() && !until_ && !waitUntil_; }

  ~Script();

 private:
  bool RunStep(const nlohmann::json& step, int n);
  bool ContinueUntil();
  bool ContinueWait();
  void Report(int n, const std::string& what, const std::optional<std::string>& why);
  [[noreturn]] void FailAndExit(int n, const std::string& what, const std::string& why);

  TracePresenter* trace_ = nullptr;
  std::vector<nlohmann::json> steps_;
  std::size_t next_ = 0;
  std::size_t mark_ = 0;    // trace lines before this one were written before the previous step
  std::size_t looked_ = 0;  // a waiting `until` has looked at the lines before this one
  struct Until {
    int n;
    nlohmann::json match;
    std::chrono::steady_clock::time_point limit;
  };
  std::optional<Until> until_;
  std::optional<std::uint64_t> waitUntil_;  // layer time at which a "wait" step ends
  int timerFd_ = -1;
};

}  // namespace plat
