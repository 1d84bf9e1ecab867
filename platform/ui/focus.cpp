/*
 * Keeps one focus window and one active window in the shared model and sends the focus messages
 * when the focus moves. Activation gives a window the next number of a rising counter, so the
 * highest stamp among visible, enabled windows marks the one used last. That order picks the next
 * active window after a loss and the latest pop-up of an owner. Handlers run inside these calls
 * and may move the focus or destroy windows, so handles are looked up again with Peek before use.
 */
#include "platform/ui/focus.h"

#include "platform/base/lasterror.h"
#include "platform/instance/foreign.h"
#include "platform/present/events.h"
#include "platform/ui/constants.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_calls.h"

namespace plat::ui {

HWND SetFocusTo(HWND hwnd) {
  Model& m = TheModel();
  HWND old = m.focus;
  if (old == hwnd) return old;
  m.focus = hwnd;
  // The model already names the new window here, so a WM_KILLFOCUS handler that asks GetFocus gets
  // the new one.
  if (old != nullptr && Peek(old) != nullptr) Dispatch(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // A handler that moved the focus elsewhere has had its own WM_SETFOCUS sent; the check keeps
  // this outer call from sending a stale one.
  if (hwnd != nullptr && m.focus == hwnd && Peek(hwnd) != nullptr)
    Dispatch(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

void Activate(HWND hwnd) {
  Model& m = TheModel();
  Window* w = Peek(hwnd);
  if (w == nullptr) return;
  m.active = hwnd;
  w->activeStamp = ++m.activeCounter;
  // A control inside the window that already has the focus keeps it.
  if (!IsSelfOrDescendant(hwnd, m.focus)) SetFocusTo(hwnd);
}

HWND NewestActiveTopLevel() {
  Model& m = TheModel();
  Window* best = nullptr;
  for (auto& [key, w] : m.windows) {
    if (!IsTopLevel(*w) || w->destroying) continue;
    if ((w->style & WS_VISIBLE) == 0 || (w->style & WS_DISABLED) != 0) continue;
    // On equal stamps the later window in map order wins.
    if (best == nullptr || w->activeStamp >= best->activeStamp) best = w.get();
  }
  return best == nullptr ? nullptr : best->hwnd;
}

void ActivateAfterLoss(HWND owner) {
  Window* o = Peek(owner);
  if (o != nullptr && (o->style & WS_VISIBLE) != 0 && (o->style & WS_DISABLED) == 0 && !o->destroying) {
    Activate(owner);
    return;
  }
  // Cleared first, so that no lost window stays active when there is no successor.
  TheModel().active = nullptr;
  if (HWND next = NewestActiveTopLevel()) Activate(next);
}

void LoseFocusInside(HWND hwnd) {
  Model& m = TheModel();
  if (!IsSelfOrDescendant(hwnd, m.focus)) return;
  Window* w = Peek(hwnd);
  if (w != nullptr && !IsTopLevel(*w) && Peek(w->parent) != nullptr && !Peek(w->parent)->destroying) {
    // Written directly: no focus messages are sent on this path.
    m.focus = w->parent;
    return;
  }
  m.focus = nullptr;
}

HWND FirstTabStop(HWND hwnd) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return nullptr;
  for (HWND child : w->children) {
    Window* c = Peek(child);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0 || (c->style & WS_DISABLED) != 0) continue;
    // A container is only searched, never returned itself, even with WS_TABSTOP; when nothing
    // inside fits, the search goes on with the next sibling.
    if (c->builtin == Builtin::Dialog || !c->children.empty()) {
      if (HWND inner = FirstTabStop(child)) return inner;
      continue;
    }
    if ((c->style & WS_TABSTOP) != 0) return child;
  }
  return nullptr;
}

}  // namespace plat::ui

using namespace plat::ui;

HWND GetFocus() { return TheModel().focus; }

HWND SetFocus(HWND hwnd) {
  if (hwnd == nullptr) return SetFocusTo(nullptr);
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  if (!EffectivelyEnabled(*w)) return nullptr;
  Window* top = TopLevelOf(*w);
  if (TheModel().active != top->hwnd && (top->style & WS_VISIBLE) != 0) {
    // Activate is not used here: it could focus the top-level window first and send an extra pair
    // of focus messages.
    TheModel().active = top->hwnd;
    top->activeStamp = ++TheModel().activeCounter;
  }
  return SetFocusTo(hwnd);
}

HWND GetActiveWindow() { return TheModel().active; }
HWND GetForegroundWindow() { return TheModel().active; }

BOOL SetForegroundWindow(HWND hwnd) {
  if (plat::instance::IsForeign(hwnd)) return plat::instance::ForeignSetForegroundWindow(hwnd);
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  Window* top = TopLevelOf(*w);
  Activate(top->hwnd);
  plat::NoteEvent(plat::ForegroundEvent{PathOf(*top)});
  return TRUE;
}

HWND GetLastActivePopup(HWND hwnd) {
  if (plat::instance::IsForeign(hwnd)) return plat::instance::ForeignLastActivePopup(hwnd);
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  Window* best = nullptr;
  for (auto& [key, other] : TheModel().windows) {
    if (other->owner != hwnd || !IsTopLevel(*other) || other->destroying) continue;
    if ((other->style & WS_VISIBLE) == 0 || (other->style & WS_DISABLED) != 0) continue;
    if (best == nullptr || other->activeStamp > best->activeStamp) best = other.get();
  }
  // Ends the recursion: if A owns B and B owns C, the call for A goes on to B, then C, and C
  // answers itself.
  if (best == nullptr) return hwnd;
  // A box opened by the pop-up is more recent still.
  HWND deeper = GetLastActivePopup(best->hwnd);
  return deeper;
}
