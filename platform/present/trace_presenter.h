// The trace presenter: one JSON line per visible change (§ trace lines), kept for tests, with the
// script as its input.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/present/presenter.h"

namespace plat {

class Script;

class TracePresenter : public Presenter {
 public:
  // out: where the lines go (null: only kept); closeOut: whether the presenter owns the stream.
  TracePresenter(std::FILE* out, bool closeOut);
  ~TracePresenter() override;

  void Sync(std::span<const WindowView> changed, std::span<const std::string> gone) override;
  void Ended(const WindowView& modal, int result, std::string_view by) override;
  void Note(const plat::Event& event) override;
  void AddWaitFds(std::vector<pollfd>& fds) override;
  bool Input() override;

  void SetScript(std::unique_ptr<Script> script);
  Script* GetScript() { return script_.get(); }

  // Writes one line: seq and t are put first.
  void Write(nlohmann::ordered_json members);
  std::vector<nlohmann::ordered_json> Lines();
  std::size_t LineCount();

 private:
  std::mutex lock_;
  std::FILE* out_;
  bool closeOut_;
  long seq_ = 0;
  std::vector<nlohmann::ordered_json> lines_;
  // The members of the last show line of each shown window: a change that the line does not
  // carry (a window disabled behind a modal one) writes no new line.
  std::map<std::string, std::string> shown_;
  std::unique_ptr<Script> script_;
};

// The trace presenter of this process, if that is the one running.
TracePresenter* CurrentTracePresenter();

}  // namespace plat
