/*
 * Turns window changes, closed modals and events into JSON lines, which Write numbers, stamps with
 * the layer's time, keeps in memory and prints. The script is both the source of input and a
 * reader of these lines: Input runs its steps, which write their own lines here, look through kept
 * ones with LookFrom and release them with Forget. lock_ guards the line store and the numbering,
 * while shown_ and script_ are used without it.
 */
#include "platform/present/trace_presenter.h"

#include <algorithm>
#include <cstdio>

#include "platform/present/script.h"
#include "platform/time/clock.h"
#include "platform/ui/dialog_impl.h"

namespace plat {
namespace {

using json = nlohmann::ordered_json;

// Window kinds would give "other", but Sync handles them before it asks for a name.
const char* KindName(ViewKind kind) {
  switch (kind) {
    case ViewKind::Button: return "button";
    case ViewKind::Check: return "check";
    case ViewKind::Radio: return "radio";
    case ViewKind::Group: return "group";
    case ViewKind::Static: return "static";
    case ViewKind::Icon: return "icon";
    case ViewKind::Edit: return "edit";
    case ViewKind::Progress: return "progress";
    default: return "other";
  }
}

bool IsWindowKind(ViewKind kind) {
  return kind == ViewKind::Frame || kind == ViewKind::Dialog || kind == ViewKind::MessageBox ||
         kind == ViewKind::Browser;
}

// Left, top, width and height: a RECT of 10, 20, 110, 70 becomes [10,20,100,50].
json Rect(const RECT& r) { return json::array({r.left, r.top, r.right - r.left, r.bottom - r.top}); }

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  std::string s = text;
  // Starts after the "0x" prefix and lowers the digits: 255 is printed as 0xFF and becomes 0xff.
  for (std::size_t i = 2; i < s.size(); ++i) s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
  return s;
}

json Optional(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

}  // namespace

TracePresenter::TracePresenter(std::FILE* out, bool closeOut, KeptLines kept)
    : out_(out), closeOut_(closeOut), kept_(kept) {}

TracePresenter::~TracePresenter() {
  if (out_ != nullptr && closeOut_) std::fclose(out_);
}

void TracePresenter::Write(json members) {
  // Held over numbering, storing and printing, so the output order is the order of seq even when
  // several threads write. std::mutex is not recursive, so a caller must not hold it already.
  std::lock_guard guard(lock_);
  json line;
  line["seq"] = ++seq_;
  line["t"] = clock::Now();
  for (auto& [k, v] : members.items()) line[k] = v;
  lines_.push_back(line);
  if (out_ != nullptr) {
    // Bytes that are not valid UTF-8 come out as the replacement character; the default handler
    // would throw.
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    // Flushed line by line, so the trace is complete up to the last line however the process ends.
    std::fflush(out_);
  }
}

std::vector<json> TracePresenter::Lines() {
  std::lock_guard guard(lock_);
  return {lines_.begin(), lines_.end()};
}

std::size_t TracePresenter::LineCount() {
  std::lock_guard guard(lock_);
  // Dropping lines does not change this number: with 5 dropped and 3 kept it is 8, and after one
  // more is dropped it is 6 + 2.
  return firstKept_ + lines_.size();
}

std::size_t TracePresenter::LookFrom(std::size_t from, const std::function<bool(const json&)>& look) {
  std::lock_guard guard(lock_);
  std::size_t number = std::max(from, firstKept_);
  while (number < firstKept_ + lines_.size()) {
    // The number is advanced before the answer is tested, so the line that ends the search counts
    // as shown.
    if (look(lines_[number++ - firstKept_])) break;
  }
  return number;
}

void TracePresenter::Forget(std::size_t before) {
  std::lock_guard guard(lock_);
  if (kept_ == KeptLines::Every) return;
  // firstKept_ moves with each line removed, which keeps the numbers of the remaining lines valid.
  // A value past the end just empties the store.
  while (firstKept_ < before && !lines_.empty()) {
    lines_.pop_front();
    ++firstKept_;
  }
}

void TracePresenter::Sync(std::span<const WindowView> changed, std::span<const std::string> gone) {
  // Hides go first and clear shown_, so a window that was hidden and is shown again in one call
  // gets both lines, even if its show line is unchanged.
  for (const std::string& path : gone) {
    shown_.erase(path);
    Write(json{{"ev", "hide"}, {"w", path}});
  }
  for (const WindowView& v : changed) {
    if (v.kind == ViewKind::MessageBox) {
      json line{{"ev", "msgbox"}, {"w", v.path}, {"owner", v.ownerPath.empty() ? json(nullptr) : json(v.ownerPath)},
                {"caption", v.caption}, {"text", v.text}, {"type", Hex(v.boxType)},
                {"id", v.stringId != 0 ? json(v.stringId) : json(nullptr)}, {"buttons", v.buttons}};
      Write(std::move(line));
      continue;
    }
    if (IsWindowKind(v.kind)) {
      json line{{"ev", "show"}, {"w", v.path}, {"title", v.text}, {"rect", Rect(v.rect)},
                {"state", v.minimised ? "minimised" : "normal"}};
      if (v.parent == nullptr) line["sysmenu"] = v.systemMenu;
      std::string members = line.dump();
      // The text is compared without seq and t, which Write adds later and which would make every
      // line differ.
      auto [it, added] = shown_.try_emplace(v.path, members);
      if (!added) {
        if (it->second == members) continue;
        it->second = members;
      }
      Write(std::move(line));
      continue;
    }
    json line{{"ev", "ctl"}, {"w", v.path}, {"id", v.controlId}};
    // Controls with id -1 cannot be told apart by id, so their index among the dialog's children
    // is added.
    if (v.controlId == -1) line["n"] = v.staticIndex;
    line["kind"] = KindName(v.kind);
    line["text"] = v.text;
    line["en"] = v.enabled;
    line["vis"] = v.visible;
    switch (v.kind) {
      case ViewKind::Check:
      case ViewKind::Radio:
        line["checked"] = v.checked;
        line["bold"] = v.bold;
        break;
      case ViewKind::Button:
      case ViewKind::Group:
      case ViewKind::Static:
        line["bold"] = v.bold;
        break;
      case ViewKind::Progress:
        line["range"] = json::array({v.rangeLo, v.rangeHi});
        line["pos"] = v.pos;
        break;
      case ViewKind::Icon: line["icon"] = v.icon; break;
      default: break;
    }
    line["rect"] = Rect(v.rect);
    Write(std::move(line));
  }
}

void TracePresenter::Ended(const WindowView& modal, int result, std::string_view by) {
  // Forgotten so that a modal opened later under the same path gets a show line even with
  // identical members.
  shown_.erase(modal.path);
  Write(json{{"ev", "close"}, {"w", modal.path}, {"result", plat::ui::ResultName(result)}, {"by", std::string(by)}});
}

void TracePresenter::Note(const plat::Event& event) {
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ProcessEvent>) {
          Write(json{{"ev", "process"}, {"app", Optional(e.app)}, {"cmd", Optional(e.cmd)}, {"argv", e.argv},
                     {"flags", Hex(e.flags)}, {"run", e.run}});
        } else if constexpr (std::is_same_v<T, ShellEvent>) {
          Write(json{{"ev", "shell"}, {"verb", Optional(e.verb)}, {"file", e.file}, {"params", Optional(e.params)},
                     {"show", e.show}, {"run", e.run}});
        } else if constexpr (std::is_same_v<T, ForegroundEvent>) {
          Write(json{{"ev", "foreground"}, {"w", e.window}});
        } else if constexpr (std::is_same_v<T, EndSessionEvent>) {
          Write(json{{"ev", "endsession"}, {"w", e.window}, {"answer", e.answer}});
        } else {
          // The last branch takes every remaining event type, so a type added to Event needs its
          // own branch above it.
          Write(json{{"ev", "exit"}, {"status", e.status}});
        }
      },
      event);
}

void TracePresenter::AddWaitFds(std::vector<pollfd>& fds) {
  if (script_ != nullptr) script_->AddWaitFds(fds);
}

bool TracePresenter::Input() {
  // Without a script there is no input at all: a modal window opening cannot be answered.
  if (script_ == nullptr) {
    // The empty script has no steps, so its Step ends the process when a modal window is open and
    // otherwise does nothing.
    script_ = Script::Parse({}, nullptr);
    script_->Attach(this);
  }
  return script_->Step();
}

// Does not attach the script: one from Parse has no trace until Attach is called, and until then
// it writes no lines and its until steps match nothing.
void TracePresenter::SetScript(std::unique_ptr<Script> script) { script_ = std::move(script); }

// Null when no presenter is set or when another kind is running.
TracePresenter* CurrentTracePresenter() { return dynamic_cast<TracePresenter*>(CurrentPresenter()); }

}  // namespace plat
