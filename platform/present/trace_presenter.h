// The trace presenter: one JSON line per visible change (§ trace lines), kept for tests, with the
// script as its input.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/present/presenter.h"

namespace plat {

class Script;

// Which lines the presenter keeps in memory: every one (for plat::test::Trace()), or only those
// the script may still look at, so that a long run does not grow without bound.
enum class KeptLines { Every, ForScript };

class TracePresenter : public Presenter {
 public:
  // out: where the lines go (null: only kept); closeOut: whether the presenter owns the stream.
  TracePresenter(std::FILE* out, bool closeOut, KeptLines kept = KeptLines::ForScript);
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
  // The lines still kept, oldest first.
  std::vector<nlohmann::ordered_json> Lines();
  // Lines are numbered from 0 in the order written; this is the number of the next one.
  std::size_t LineCount();
  // Shows `look` each kept line numbered `from` or later, oldest first, until it answers true;
  // answers the number after the last line shown. `look` runs under the lock: it must not write.
  std::size_t LookFrom(std::size_t from, const std::function<bool(const nlohmann::ordered_json&)>& look);
  // No one looks at the lines numbered below `before` again (kept anyway with KeptLines::Every).
  void Forget(std::size_t before);

 private:
  std::mutex lock_;
  std::FILE* out_;
  bool closeOut_;
  long seq_ = 0;
  KeptLines kept_;
  std::size_t firstKept_ = 0;  // the number of lines_.front()
  std::deque<nlohmann::ordered_json> lines_;
  // The members of the last show line of each shown window: a change that the line does not
  // carry (a window disabled behind a modal one) writes no new line.
  std::map<std::string, std::string> shown_;
  std::unique_ptr<Script> script_;
};

// The trace presenter of this process, if that is the one running.
TracePresenter* CurrentTracePresenter();

}  // namespace plat
