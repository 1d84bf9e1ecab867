// Showing, enabling, texts, styles and geometry of windows.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/base/lasterror.h"
#include "platform/instance/foreign.h"
#include "platform/ui/constants.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

using namespace plat::ui;

// The result is the window's own visible bit before the call, not success. Foreign handles are
// tried first because Find would reject them.
BOOL ShowWindow(HWND hwnd, int cmd) {
  if (plat::instance::IsForeign(hwnd)) return plat::instance::ForeignShowWindow(hwnd, cmd);
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  bool activate = false;
  switch (cmd) {
    case SW_HIDE:
      w->style &= ~WS_VISIBLE;
      // Focus and activation move only if the window was showing; the bit is already cleared, so
      // the helpers see it as hidden.
      if (wasVisible) {
        LoseFocusInside(hwnd);
        if (TheModel().active == hwnd) ActivateAfterLoss(w->owner);
      }
      return wasVisible;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      // Clears the minimized bit as well, whereas SW_SHOW leaves a minimized window minimized.
      w->style = (w->style | WS_VISIBLE) & ~WS_MINIMIZE;
      activate = true;
      break;
    case SW_SHOW:
      w->style |= WS_VISIBLE;
      activate = true;
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
      w->style |= WS_VISIBLE;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // None of the three minimize commands activates the window, and each also makes it visible.
      w->style |= WS_VISIBLE | WS_MINIMIZE;
      break;
    default:
      Fatal("ShowWindow command " + std::to_string(cmd) + " is not supported");
  }
  // Activates only an enabled top-level window that was hidden or is not the active one. Showing
  // the window that is already visible and active therefore does not activate it again.
  if (activate && IsTopLevel(*w) && (w->style & WS_DISABLED) == 0 && (!wasVisible || TheModel().active != hwnd))
    Activate(hwnd);
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && EffectivelyVisible(*w);
}

BOOL IsIconic(HWND hwnd) {
  if (plat::instance::IsForeign(hwnd)) return plat::instance::ForeignIsIconic(hwnd);
  Window* w = Find(hwnd);
  return w != nullptr && (w->style & WS_MINIMIZE) != 0;
}

// Returns whether the window was disabled before, so FALSE can mean it was enabled or that the
// handle failed.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    if (TheModel().focus == hwnd) SetFocusTo(nullptr);
  }
  // WM_ENABLE goes out only on a change. Enabling an enabled window compares false with false and
  // returns here; enabling a disabled one compares true with false and goes on to Dispatch.
  if (wasDisabled == (enable == FALSE)) return wasDisabled;
  Dispatch(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// Looks at the window's own bit only, unlike IsWindowVisible, which also asks the ancestors.
BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && (w->style & WS_DISABLED) == 0;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (Find(hwnd) == nullptr) return FALSE;
  // The text goes through Dispatch rather than straight into the model, so a bound object or class
  // procedure can handle it.
  return static_cast<BOOL>(Dispatch(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  // Emptied before the handle is checked, so a caller that ignores the result still reads a valid
  // string.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (Find(hwnd) == nullptr || buffer == nullptr || size <= 0) return 0;
  return static_cast<int>(Dispatch(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (Find(hwnd) == nullptr) return 0;
  return static_cast<int>(Dispatch(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Zero can be a real value or a failed handle; only the failure sets error 1400.
LONG GetWindowLongA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_ID: return w->id;
    default: Fatal("GetWindowLong index " + std::to_string(index) + " is not supported");
  }
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = ScreenRect(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  SIZE s = ClientSize(*w);
  *rect = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  POINT o = ClientOrigin(*w);
  // With the client origin at (100, 50), screen point (130, 70) becomes (30, 20). ClientToScreen
  // adds the same origin back.
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  POINT o = ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  constexpr UINT kKnown = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE |
                          SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW;
  // Flags are checked before the handle, so an unsupported flag is fatal even for a dead window.
  if ((flags & ~kKnown) != 0) Fatal("SetWindowPos flags " + std::to_string(flags) + " are not supported");
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  RECT& r = w->rect;
  // The move keeps the old size and the resize then works from the new corner. Moving {10, 10,
  // 110, 60} to (20, 30) gives {20, 30, 120, 80}; a size of 50 by 40 then makes it {20, 30, 70,
  // 70}.
  if ((flags & SWP_NOMOVE) == 0) {
    int width = r.right - r.left, height = r.bottom - r.top;
    r = RECT{x, y, x + width, y + height};
  }
  if ((flags & SWP_NOSIZE) == 0) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  // Runs after the geometry is set, so activation sees the new rectangle. With both show and hide
  // flags the window ends hidden.
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) != 0 ? SW_SHOWNA : SW_SHOW);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

// The repaint argument is ignored, and the call neither activates nor shows the window.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  return IsChildStyle(w->style) ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* w = Find(dialog);
  if (w == nullptr) return nullptr;
  // Searches direct children only, in creation order, so the first of two equal ids wins. A child
  // being destroyed is passed over.
  for (HWND child : w->children) {
    Window* c = Peek(child);
    if (c != nullptr && c->id == id && !c->destroying) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? 0 : w->id;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  // IsSelfOrDescendant accepts equal handles, so the window itself is excluded here.
  if (Find(parent) == nullptr || Find(hwnd) == nullptr || parent == hwnd) return FALSE;
  return IsSelfOrDescendant(parent, hwnd);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item == nullptr ? FALSE : SetWindowTextA(item, text);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  // Needed here because a missing item returns before GetWindowTextA could empty the buffer.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  HWND item = GetDlgItem(dialog, id);
  return item == nullptr ? 0 : static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

// TRUE means the item exists; what the control makes of the check value is not reported.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return FALSE;
  Dispatch(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return 0;
  return static_cast<UINT>(Dispatch(item, BM_GETCHECK, 0, 0));
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  // The map runs in creation order, so the oldest match is returned. Class names compare without
  // case, but the title must match exactly.
  for (auto& [key, w] : TheModel().windows) {
    if (!IsTopLevel(*w) || w->destroying) continue;
    if (className != nullptr && strcasecmp(w->className.c_str(), className) != 0) continue;
    if (windowName != nullptr && w->text != windowName) continue;
    return w->hwnd;
  }
  // Foreign windows are searched only when this process has no match.
  return plat::instance::FindForeign(className, windowName);
}
