/*
 * Keeps the table of windows and answers questions about their handles, parents and state. The
 * model's map owns the windows and has no lock, so it belongs to the user-interface thread; a
 * separate set under a mutex lets other threads ask whether a handle lives. Find is the checked
 * lookup that sets the last error, while Peek is the silent one used by the parent walks.
 */
#include "platform/ui/window_model.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "platform/base/lasterror.h"
#include "platform/present/events.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/winapp.h"

namespace plat::ui {
namespace {

constexpr DWORD kInvalidWindow = 1400;

// Handles count up from here and are never reused in a run.
std::atomic<std::uintptr_t> g_nextHandle{0x10010};

// A local static is built on first use, so calls made during static initialization find it ready.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<std::uintptr_t>& LiveSet() {
  static std::unordered_set<std::uintptr_t> set;
  return set;
}

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

}  // namespace

Model& TheModel() {
  static Model model;
  return model;
}

void BecomeUiThread() {
  Model& m = TheModel();
  m.uiThread = std::this_thread::get_id();
  m.uiThreadSet = true;
}

bool OnUiThread() {
  Model& m = TheModel();
  // Until BecomeUiThread has run, whichever thread asks counts as the user-interface thread.
  if (!m.uiThreadSet) return true;
  return m.uiThread == std::this_thread::get_id();
}

void Fatal(const std::string& what) {
  std::fprintf(stderr, "starter: fatal layer error: %s\n", what.c_str());
  std::fflush(stderr);
  plat::NoteEvent(plat::ExitEvent{4});
  // _exit runs no destructors or exit handlers and flushes no streams, so pending output must be
  // flushed here.
  std::fflush(nullptr);
  _exit(4);
}

bool IsLive(HWND hwnd) {
  if (hwnd == nullptr) return false;
  std::lock_guard lock(LiveMutex());
  return LiveSet().count(Key(hwnd)) != 0;
}

Window* Peek(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  Model& m = TheModel();
  auto it = m.windows.find(Key(hwnd));
  return it == m.windows.end() ? nullptr : it->second.get();
}

Window* Find(HWND hwnd) {
  if (hwnd == nullptr) {
    SetLastError(kInvalidWindow);
    return nullptr;
  }
  if (!OnUiThread()) {
    // The unlocked map must not be read from here, so IsLive decides: a live handle is fatal, a
    // dead one merely fails.
    if (IsLive(hwnd)) Fatal("a window call from a thread other than the user-interface thread");
    SetLastError(kInvalidWindow);
    return nullptr;
  }
  Window* w = Peek(hwnd);
  if (w == nullptr) SetLastError(kInvalidWindow);
  return w;
}

// Steps by 4: 0x10010, 0x10014, 0x10018. Rising values make the map's key order the creation
// order.
HWND NewHandle() { return reinterpret_cast<HWND>(g_nextHandle.fetch_add(4)); }

Window& AddWindow(std::unique_ptr<Window> window) {
  Window& w = *window;
  // Moving the pointer leaves the Window where it is, so w stays valid. The table is filled before
  // the live set, so a handle seen as live already has its window.
  TheModel().windows[Key(w.hwnd)] = std::move(window);
  std::lock_guard lock(LiveMutex());
  LiveSet().insert(Key(w.hwnd));
  return w;
}

void RemoveWindow(HWND hwnd) {
  {
    // Reverse order of AddWindow: the handle stops being live before its window is freed.
    std::lock_guard lock(LiveMutex());
    LiveSet().erase(Key(hwnd));
  }
  Model& m = TheModel();
  if (m.focus == hwnd) m.focus = nullptr;
  if (m.active == hwnd) m.active = nullptr;
  m.windows.erase(Key(hwnd));
}

// A child style without a parent still counts as top-level, which gives the parent walks an end.
bool IsTopLevel(const Window& w) { return !IsChildStyle(w.style) || w.parent == nullptr; }

Window* TopLevelOf(Window& w) {
  Window* cur = &w;
  while (!IsTopLevel(*cur)) {
    Window* p = Peek(cur->parent);
    if (p == nullptr) break;
    cur = p;
  }
  return cur;
}

bool IsSelfOrDescendant(HWND ancestor, HWND hwnd) {
  if (ancestor == nullptr) return false;
  // Starts at hwnd itself, so equal handles give true.
  for (Window* w = Peek(hwnd); w != nullptr; w = IsTopLevel(*w) ? nullptr : Peek(w->parent)) {
    if (w->hwnd == ancestor) return true;
  }
  return false;
}

// A window with its own WS_VISIBLE bit is still not visible inside a hidden parent. Owners do not
// count.
bool EffectivelyVisible(const Window& w) {
  for (const Window* cur = &w; cur != nullptr; cur = IsTopLevel(*cur) ? nullptr : Peek(cur->parent)) {
    if ((cur->style & WS_VISIBLE) == 0) return false;
  }
  return true;
}

bool EffectivelyEnabled(const Window& w) {
  for (const Window* cur = &w; cur != nullptr; cur = IsTopLevel(*cur) ? nullptr : Peek(cur->parent)) {
    if ((cur->style & WS_DISABLED) != 0) return false;
  }
  return true;
}

HWND MainWindow() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr || app->m_pMainWnd == nullptr) return nullptr;
  return app->m_pMainWnd->m_hWnd;
}

}  // namespace plat::ui
