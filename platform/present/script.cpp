/*
 * Parses JSON steps and plays them against the window model, at most one new step per call of
 * Step. Step takes the next step and RunStep finds its target, checks it, reports it to the trace
 * and acts through the input functions. A "wait" or "until" can outlast the call that starts it:
 * it leaves waitUntil_ or until_ set, and later calls go on with that before taking another step.
 * mark_ and looked_ say which trace lines an until may still match. A step that cannot be done
 * ends the process through FailAndExit.
 */
#include "platform/present/script.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/present/input.h"
#include "platform/present/trace_presenter.h"
#include "platform/time/clock.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/paint.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

namespace plat {
namespace {

using json = nlohmann::json;
using plat::ui::Peek;
using plat::ui::Window;

constexpr int kDefaultUntilMs = 10000;

// The answers are the standard dialog button ids, IDOK (1) to IDNO (7), because the "answer" step
// passes them to GetDlgItem.
std::optional<int> ButtonId(const std::string& name) {
  if (name == "ok") return 1;
  if (name == "cancel") return 2;
  if (name == "abort") return 3;
  if (name == "retry") return 4;
  if (name == "ignore") return 5;
  if (name == "yes") return 6;
  if (name == "no") return 7;
  return std::nullopt;
}

// The open modal window, else the main window.
HWND ActiveRoot() {
  // With several modal windows open, the last one in the model's order is taken; one that has
  // ended or is being destroyed no longer counts.
  HWND modal = nullptr;
  for (auto& [key, w] : plat::ui::TheModel().windows)
    if (w->modal && !w->modalEnded && !w->destroying) modal = w->hwnd;
  return modal != nullptr ? modal : plat::ui::MainWindow();
}

HWND FindPath(const std::string& path) {
  for (auto& [key, w] : plat::ui::TheModel().windows)
    if (!w->destroying && !plat::ui::IsControl(*w) && plat::ui::PathOf(*w) == path) return w->hwnd;
  return nullptr;
}

// Depth-first search in child order, so the first match wins when ids repeat. A hidden child is
// skipped with everything below it, since a person could not reach those controls either.
HWND FindControl(HWND root, int id) {
  Window* w = Peek(root);
  if (w == nullptr || !plat::ui::EffectivelyVisible(*w)) return nullptr;
  for (HWND child : w->children) {
    Window* c = Peek(child);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
    if (c->id == id && plat::ui::IsControl(*c)) return child;
    if (HWND inner = FindControl(child, id)) return inner;
  }
  return nullptr;
}

// Whether the control could be reached at all (present, even if hidden), for a clearer reason.
HWND FindAnyControl(HWND root, int id) {
  // Same walk as FindControl without the visibility tests; a hit here after a miss there makes the
  // failure read "hidden" instead of "no such control".
  Window* w = Peek(root);
  if (w == nullptr) return nullptr;
  for (HWND child : w->children) {
    Window* c = Peek(child);
    if (c == nullptr) continue;
    if (c->id == id && plat::ui::IsControl(*c)) return child;
    if (HWND inner = FindAnyControl(child, id)) return inner;
  }
  return nullptr;
}

}  // namespace

Script::Script(TracePresenter* trace) : trace_(trace) {}

Script::~Script() {
  if (timerFd_ >= 0) close(timerFd_);
}

std::unique_ptr<Script> Script::Parse(const std::vector<std::string>& lines, std::string* error) {
  auto script = std::make_unique<Script>(nullptr);
  int number = 0;
  for (const std::string& raw : lines) {
    ++number;
    std::size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos || raw[first] == '#') continue;
    // With exceptions turned off, a syntax error gives a discarded value, which the next test
    // catches.
    json step = json::parse(raw, nullptr, false);
    if (step.is_discarded() || !step.is_object() || !step.contains("do") || !step["do"].is_string()) {
      if (error != nullptr) *error = "script line " + std::to_string(number) + " is not a step";
      return nullptr;
    }
    script->steps_.push_back(std::move(step));
  }
  return script;
}

std::unique_ptr<Script> Script::Load(const char* path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error != nullptr) *error = std::string("cannot read the script ") + path;
    return nullptr;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return Parse(lines, error);
}

void Script::Report(int n, const std::string& what, const std::optional<std::string>& why) {
  if (trace_ == nullptr) return;
  nlohmann::ordered_json line{{"ev", "script"}, {"n", n}, {"do", what}, {"ok", !why.has_value()}};
  if (why) line["why"] = *why;
  trace_->Write(std::move(line));
  // Taken after the step's own line is written, so a following until sees what the step caused but
  // not this line or earlier ones.
  mark_ = trace_->LineCount();
}

// Writes the failed step's line before the exit line, so the trace ends with the reason and then
// the status.
void Script::FailAndExit(int n, const std::string& what, const std::string& why) {
  Report(n, what, why);
  std::fprintf(stderr, "starter: script step %d (%s) failed: %s\n", n, what.c_str(), why.c_str());
  plat::NoteEvent(plat::ExitEvent{3});
  // _exit does not flush stdio buffers, so they are flushed by hand first.
  std::fflush(nullptr);
  _exit(3);
}

void Script::AddWaitFds(std::vector<pollfd>& fds) {
  // The timer only wakes the wait when the until's limit passes. It is not read after it fires and
  // would stay ready, so it is offered only while an until is pending.
  if (until_ && timerFd_ >= 0) fds.push_back({timerFd_, POLLIN, 0});
}

// Needs until_ to be set. A line matches when it holds every member of the match with an equal
// value; further members of the line do not matter.
bool Script::ContinueUntil() {
  bool found = false;
  if (trace_ != nullptr) {
    // Only lines not yet looked at: the match stays the same while the step waits.
    looked_ = trace_->LookFrom(std::max(looked_, mark_), [&](const nlohmann::ordered_json& line) {
      // The line's value is converted to the unordered json type of the match, so the order of
      // members inside nested objects makes no difference.
      for (auto& [key, value] : until_->match.items())
        if (!line.contains(key) || json(line[key]) != value) return false;
      found = true;
      return true;
    });
  }
  // Reported only now, because LookFrom holds the trace's lock while the lambda runs and Write
  // would block on it.
  if (found) {
    int n = until_->n;
    until_.reset();
    Report(n, "until", std::nullopt);
    return true;
  }
  if (trace_ != nullptr) trace_->Forget(looked_);
  // Checked after the lines, so a match already written still wins when the limit has passed. The
  // limit is real time, whatever the clock mode.
  if (std::chrono::steady_clock::now() >= until_->limit) FailAndExit(until_->n, "until", "no matching line in time");
  return false;
}

// One deadline at a time and without handling messages: the loop that runs takes what fell due
// before the next paint point goes on. False once the end was reached earlier (a skip of the
// program's own got there first).
bool Script::ContinueWait() {
  const clock::Millis now = clock::Now();
  if (now >= *waitUntil_) {
    waitUntil_.reset();
    return false;
  }
  clock::Millis to = *waitUntil_;
  // For example, a wait from 0 to 100 with a deadline at 30 skips to 30 and returns; the next call
  // goes on from there once the loop has handled what fell due.
  const clock::Millis next = clock::NextDeadline();
  if (next > now && next < to) to = next;
  clock::SkipWithoutPumping(to - now);
  if (clock::Now() >= *waitUntil_) waitUntil_.reset();
  return true;
}

bool Script::Step() {
  if (until_) return ContinueUntil();
  // Lines before the mark are never looked at again; once the steps are done, none are.
  if (trace_ != nullptr) trace_->Forget(Finished() ? trace_->LineCount() : mark_);
  if (waitUntil_ && ContinueWait()) return true;
  // With no steps left an open modal window could never be answered, so the process ends instead
  // of waiting forever.
  if (next_ >= steps_.size()) {
    if (plat::ui::ModalOpen()) {
      std::fprintf(stderr, "starter: input needed, no script steps left\n");
      plat::NoteEvent(plat::ExitEvent{3});
      std::fflush(nullptr);
      _exit(3);
    }
    return false;
  }
  int n = static_cast<int>(next_ + 1);
  // next_ moves on before the step runs, so a Step call made from a loop inside this step takes
  // the following one and does not repeat it.
  json step = steps_[next_++];
  try {
    return RunStep(step, n);
  } catch (const json::exception&) {
    // A member of the wrong type ("ms" as a text, "key" as a number).
    FailAndExit(n, step["do"].get<std::string>(), "malformed step");
  }
}

bool Script::RunStep(const json& step, int n) {
  const std::string what = step["do"].get<std::string>();
  plat::ui::InputSourceScope scope("script");
  // The fallback serves only when "w" is absent or not a string; a path that is not found gives
  // null, so the step never lands on another window.
  auto windowOf = [&](HWND fallback) -> HWND {
    if (step.contains("w") && step["w"].is_string()) return FindPath(step["w"].get<std::string>());
    return fallback;
  };

  if (what == "click" || what == "type") {
    if (!step.contains("id") || !step["id"].is_number_integer()) FailAndExit(n, what, "no id");
    int id = step["id"].get<int>();
    HWND root = windowOf(ActiveRoot());
    HWND target = FindControl(root, id);
    if (target == nullptr) FailAndExit(n, what, FindAnyControl(root, id) != nullptr ? "hidden" : "no such control");
    if (auto why = input::CheckUsable(target)) FailAndExit(n, what, *why);
    if (what == "type" && (!step.contains("text") || !step["text"].is_string())) FailAndExit(n, what, "no text");
    // Reported before acting, so that lines the click or typing causes follow the step's line and
    // a later until can match them. If the input function still refuses, a second line with the
    // same n and ok false follows.
    Report(n, what, std::nullopt);
    auto why = what == "click" ? input::Click(target) : input::Type(target, step["text"].get<std::string>());
    if (why) FailAndExit(n, what, *why);
    return true;
  }
  if (what == "key") {
    std::string key = step.value("key", "");
    if (key != "enter" && key != "escape") FailAndExit(n, what, "unknown key");
    HWND dialog = windowOf(nullptr);
    // PressKey takes null as the innermost dialog with the focus, so a named window that was not
    // found must stop here.
    if (step.contains("w") && dialog == nullptr) FailAndExit(n, what, "no such window");
    Report(n, what, std::nullopt);
    if (auto why = input::PressKey(dialog, key == "enter" ? input::Key::Enter : input::Key::Escape))
      FailAndExit(n, what, *why);
    return true;
  }
  if (what == "answer") {
    auto id = ButtonId(step.value("button", ""));
    if (!id) FailAndExit(n, what, "unknown button");
    HWND box = nullptr;
    for (auto& [key, w] : plat::ui::TheModel().windows)
      if (w->builtin == plat::ui::Builtin::MessageBox && w->modal && !w->modalEnded) box = w->hwnd;
    if (box == nullptr) FailAndExit(n, what, "no message box is open");
    HWND button = ::GetDlgItem(box, *id);
    if (button == nullptr) FailAndExit(n, what, "the message box has no such button");
    if (auto why = input::CheckUsable(button)) FailAndExit(n, what, *why);
    Report(n, what, std::nullopt);
    input::Click(button);
    return true;
  }
  if (what == "close" || what == "minimise" || what == "restore") {
    HWND target = windowOf(plat::ui::MainWindow());
    if (target == nullptr) FailAndExit(n, what, "no such window");
    std::optional<std::string> why;
    if (what == "close") {
      if (auto w = input::CheckUsable(target)) FailAndExit(n, what, *w);
      Window* win = Peek(target);
      // A child window also has a path, such as "main/102", so being found by path does not make
      // it closable.
      if (win == nullptr || !plat::ui::IsTopLevel(*win)) FailAndExit(n, what, "not a top-level window");
    }
    Report(n, what, std::nullopt);
    if (what == "close") why = input::Close(target);
    else if (what == "minimise") why = input::Minimise(target);
    else why = input::Restore(target);
    if (why) FailAndExit(n, what, *why);
    return true;
  }
  if (what == "endsession") {
    Report(n, what, std::nullopt);
    input::EndSession();
    return true;
  }
  if (what == "wait") {
    if (!step.contains("ms") || !step["ms"].is_number_unsigned()) FailAndExit(n, what, "no ms");
    Report(n, what, std::nullopt);
    auto ms = step["ms"].get<std::uint64_t>();
    // In real mode time passes by itself: the step stays here, handling messages about every
    // millisecond until the time is up. Otherwise the clock is skipped forward in parts, over as
    // many Step calls as there are deadlines.
    if (clock::Mode() == ClockMode::Real) {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < end) {
        plat::ui::PumpUntilIdle(false);
        usleep(1000);
      }
      return true;
    }
    waitUntil_ = clock::Now() + ms;
    ContinueWait();
    return true;
  }
  if (what == "until") {
    if (!step.contains("match") || !step["match"].is_object()) FailAndExit(n, what, "no match");
    int ms = step.value("ms", kDefaultUntilMs);
    until_ = Until{n, step["match"], std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)};
    // Starts at the mark, so lines written since the previous step's report count even if they
    // came before this step began.
    looked_ = mark_;
    if (timerFd_ < 0) timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec timer{};
    timer.it_value.tv_sec = ms / 1000;
    // A timer value of zero would disarm the timer, so one nanosecond is added: 2500 ms becomes 2
    // s and 500000001 ns, and 0 ms fires after 1 ns.
    timer.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L + 1;
    timerfd_settime(timerFd_, 0, &timer, nullptr);
    ContinueUntil();
    return true;
  }
  if (what == "browse") {
    std::optional<std::string> folder;
    // A true "cancel" wins over any "path", and folder stays empty.
    if (!(step.contains("cancel") && step["cancel"] == true)) {
      if (!step.contains("path") || !step["path"].is_string()) FailAndExit(n, what, "no path");
      folder = step["path"].get<std::string>();
    }
    // The browser's close line is written when its loop ends, after this step's line.
    if (auto why = input::Browse(folder)) FailAndExit(n, what, *why);
    Report(n, what, std::nullopt);
    return true;
  }
  FailAndExit(n, what, "unknown step");
}

}  // namespace plat
