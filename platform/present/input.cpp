/*
 * Carries out a person's actions on the window model by sending the messages the windows' own code
 * handles. Actions that can be refused return a reason, and an empty Result means the action was
 * accepted. Checks come before any message is sent, so a refused action changes nothing. Handlers
 * may destroy windows while a message runs, so the code works from handles and looks a window up
 * again before using it afterwards.
 */
#include "platform/present/input.h"

#include "platform/present/events.h"
#include "platform/ui/browser.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/controls_impl.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/menus.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

namespace plat::input {
namespace {

using plat::ui::Builtin;
using plat::ui::Peek;
using plat::ui::Window;

bool IsDialogLike(const Window& w) {
  return w.builtin == Builtin::Dialog || w.builtin == Builtin::MessageBox || w.builtin == Builtin::Browser;
}

}  // namespace

// An empty result also proves that the window exists, which lets callers use the pointer from
// their next Peek without a null check.
Result CheckUsable(HWND hwnd) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return "no such window";
  if (!plat::ui::EffectivelyVisible(*w)) return "hidden";
  if (!plat::ui::EffectivelyEnabled(*w)) return "disabled";
  return std::nullopt;
}

Result Click(HWND control) {
  if (Result why = CheckUsable(control)) return why;
  Window* w = Peek(control);
  if (w->builtin != Builtin::Button) return "not a button";
  plat::ui::ClickButton(control);
  return std::nullopt;
}

Result Type(HWND edit, const std::string& text) {
  if (Result why = CheckUsable(edit)) return why;
  Window* w = Peek(edit);
  if (w->builtin != Builtin::Edit) return "not an edit field";
  if ((w->style & ES_READONLY) != 0) return "read-only";
  if ((w->style & ES_NUMBER) != 0) {
    // The whole text is checked before any of it is set, so "12a" leaves the field as it was.
    // Empty text passes and clears the field.
    for (char c : text)
      if (c < '0' || c > '9') return "only digits";
  }
  plat::ui::Dispatch(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The handler of the text message may have destroyed the field, so the earlier pointer is not
  // reused. The parent is told of the change only if the field still exists.
  w = Peek(edit);
  if (w != nullptr && w->parent != nullptr)
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(w->id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  return std::nullopt;
}

Result PressKey(HWND dialog, Key key) {
  if (dialog == nullptr) {
    HWND start = plat::ui::TheModel().focus != nullptr ? plat::ui::TheModel().focus : plat::ui::TheModel().active;
    // Climbs from the focused window, or the active one when nothing has the focus, to the nearest
    // dialog. The climb ends after a top-level window, so a key never reaches a dialog beyond it.
    for (Window* w = Peek(start); w != nullptr; w = plat::ui::IsTopLevel(*w) ? nullptr : Peek(w->parent)) {
      if (IsDialogLike(*w)) {
        dialog = w->hwnd;
        break;
      }
    }
  }
  Window* d = Peek(dialog);
  if (d == nullptr) return "no dialog holds the focus";
  if (Result why = CheckUsable(dialog)) return why;
  // Escape closes a message box through WM_CLOSE, while other dialogs get an IDCANCEL command
  // below.
  if (d->builtin == Builtin::MessageBox && key == Key::Escape) {
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    return std::nullopt;
  }
  int id = key == Key::Enter ? plat::ui::DefaultButtonId(dialog) : IDCANCEL;
  HWND control = ::GetDlgItem(dialog, id);
  // A disabled button swallows the key, and the call still counts as accepted. When the dialog has
  // no control with this id, the command is sent anyway with a null control handle.
  if (Window* c = Peek(control); c != nullptr && (c->style & WS_DISABLED) != 0) return std::nullopt;
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  return std::nullopt;
}

Result Close(HWND window) {
  Window* w = Peek(window);
  if (w == nullptr || !plat::ui::IsTopLevel(*w)) return "no such window";
  if (Result why = CheckUsable(window)) return why;
  if (!plat::ui::SystemMenuHas(*w, SC_CLOSE)) return "the close button is disabled";
  SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return std::nullopt;
}

// Unlike Close, this does not ask for a visible and enabled window, so one disabled by a modal
// dialog can still be minimised.
Result Minimise(HWND window) {
  Window* w = Peek(window);
  if (w == nullptr || !plat::ui::IsTopLevel(*w)) return "no such window";
  ::ShowWindow(window, SW_MINIMIZE);
  return std::nullopt;
}

Result Restore(HWND window) {
  Window* w = Peek(window);
  if (w == nullptr || !plat::ui::IsTopLevel(*w)) return "no such window";
  ::ShowWindow(window, SW_RESTORE);
  return std::nullopt;
}

Result Answer(int buttonId) {
  HWND box = nullptr;
  // Boxes that have ended or are being destroyed can still be in the model and are passed over. If
  // several remain, the last one in the model's order is answered.
  for (auto& [key, w] : plat::ui::TheModel().windows)
    if (w->builtin == Builtin::MessageBox && w->modal && !w->modalEnded && !w->destroying) box = w->hwnd;
  if (box == nullptr) return "no message box is open";
  HWND button = ::GetDlgItem(box, buttonId);
  if (button == nullptr) return "the message box has no such button";
  return Click(button);
}

Result Browse(const std::optional<std::string>& folder) { return plat::ui::AnswerBrowser(folder); }

void EndSession() {
  std::vector<HWND> tops;
  // Handles are gathered first because the message handlers below may add or remove windows, which
  // could upset a loop over the model itself.
  for (auto& [key, w] : plat::ui::TheModel().windows)
    if (plat::ui::IsTopLevel(*w) && !w->destroying) tops.push_back(w->hwnd);
  for (HWND h : tops) {
    Window* w = Peek(h);
    if (w == nullptr) continue;
    // The path is taken before the message, since the window may be gone once its handler returns.
    // A refusal is only recorded, and the remaining windows are still asked.
    std::string path = plat::ui::PathOf(*w);
    bool answer = SendMessageA(h, WM_QUERYENDSESSION, 0, 0) != 0;
    plat::NoteEvent(plat::EndSessionEvent{path, answer});
  }
}

}  // namespace plat::input
