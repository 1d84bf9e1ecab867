/*
 * Gives the built-in button, static, edit and progress controls their behaviour and creates them
 * from dialog template items. CreateControl marks each window with a Builtin kind, and ControlProc
 * later uses that kind to pick the code that answers a control message. All state, such as check,
 * range, position, icon and text limit, sits in the Window record. A click, whether from BM_CLICK
 * or a direct ClickButton call, first updates that state and then notifies the parent.
 */
#include "platform/ui/controls_impl.h"

#include <algorithm>

#include "platform/ui/cwnd.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/winapp.h"

namespace plat::ui {
namespace {

bool IsRadio(const Window& w) {
  return w.builtin == Builtin::Button && (ButtonType(w) == BS_RADIOBUTTON || ButtonType(w) == BS_AUTORADIOBUTTON);
}

// A group runs from a control with WS_GROUP up to the next one that has it, in the order of the
// parent's child list. With A(group), B, C, D(group), a click on C walks back to A, clears A and
// B, and stops at D.
void UncheckGroup(Window& button) {
  Window* parent = Peek(button.parent);
  if (parent == nullptr) return;
  auto& siblings = parent->children;
  auto self = std::find(siblings.begin(), siblings.end(), button.hwnd);
  if (self == siblings.end()) return;
  auto first = self;
  // Stops on the clicked button itself if it starts the group, or on the first child if no control
  // before it has WS_GROUP.
  while (first != siblings.begin()) {
    Window* w = Peek(*first);
    if (w != nullptr && (w->style & WS_GROUP) != 0) break;
    --first;
  }
  for (auto it = first; it != siblings.end(); ++it) {
    Window* w = Peek(*it);
    if (w == nullptr) continue;
    if (it != first && (w->style & WS_GROUP) != 0) break;
    if (w != &button && IsRadio(*w)) w->checked = BST_UNCHECKED;
  }
}

bool ButtonProc(Window& w, UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  switch (msg) {
    case BM_GETCHECK: *result = w.checked; return true;
    case BM_SETCHECK:
      // Push buttons and group boxes have no check state, so the message is accepted but changes
      // nothing.
      if (ButtonType(w) != BS_PUSHBUTTON && ButtonType(w) != BS_DEFPUSHBUTTON && ButtonType(w) != BS_GROUPBOX)
        w.checked = static_cast<int>(wp);
      *result = 0;
      return true;
    case BM_GETSTATE: *result = w.checked; return true;
    case BM_SETSTYLE:
      // Only the low 16 bits, which belong to the button class, are replaced; WS_VISIBLE, WS_GROUP
      // and the other window bits stay.
      w.style = (w.style & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFF);
      *result = 0;
      return true;
    case BM_CLICK:
      // The test is made here because ClickButton does not check for hidden or disabled buttons.
      if (EffectivelyVisible(w) && EffectivelyEnabled(w)) ClickButton(w.hwnd);
      *result = 0;
      return true;
    default: return false;
  }
}

bool ProgressProc(Window& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  // The limits may arrive reversed, and std::clamp needs them in order, hence the min and max.
  auto clamp = [&] { w.pos = std::clamp(w.pos, std::min(w.rangeLo, w.rangeHi), std::max(w.rangeLo, w.rangeHi)); };
  switch (msg) {
    case PBM_SETRANGE:
      *result = MAKELONG(w.rangeLo, w.rangeHi);
      // The cast to short restores the sign: a low word of 0xFFF6 becomes -10.
      w.rangeLo = static_cast<short>(LOWORD(lp));
      w.rangeHi = static_cast<short>(HIWORD(lp));
      clamp();
      return true;
    case PBM_SETRANGE32:
      *result = MAKELONG(w.rangeLo, w.rangeHi);
      w.rangeLo = static_cast<int>(wp);
      w.rangeHi = static_cast<int>(lp);
      clamp();
      return true;
    case PBM_GETRANGE: *result = wp != 0 ? w.rangeLo : w.rangeHi; return true;
    case PBM_SETPOS:
      *result = w.pos;
      w.pos = static_cast<int>(wp);
      clamp();
      return true;
    case PBM_DELTAPOS:
      *result = w.pos;
      // With range 0 to 100 and position 95, a step of 10 ends at 100 and answers 95.
      w.pos += static_cast<int>(wp);
      clamp();
      return true;
    case PBM_GETPOS: *result = w.pos; return true;
    default: return false;
  }
}

}  // namespace

bool ControlProc(Window& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (w.builtin) {
    case Builtin::Button: return ButtonProc(w, msg, wp, lp, result);
    case Builtin::Static:
      if (msg == STM_SETICON) {
        *result = reinterpret_cast<LRESULT>(w.staticIcon);
        w.staticIcon = reinterpret_cast<HICON>(wp);
        return true;
      }
      if (msg == STM_GETICON) {
        *result = reinterpret_cast<LRESULT>(w.staticIcon);
        return true;
      }
      return false;
    case Builtin::Edit:
      if (msg == EM_LIMITTEXT) {
        w.textLimit = static_cast<int>(wp);
        *result = 0;
        return true;
      }
      if (msg == EM_SETSEL || msg == EM_GETSEL) {
        *result = 0;
        return true;
      }
      return false;
    case Builtin::Progress: return ProgressProc(w, msg, wp, lp, result);
    default: return false;
  }
}

void ClickButton(HWND button) {
  Window* w = Peek(button);
  if (w == nullptr) return;
  DWORD type = ButtonType(*w);
  if (type == BS_AUTOCHECKBOX) {
    w->checked = w->checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTO3STATE) {
    // Cycles unchecked, checked, indeterminate and back to unchecked.
    w->checked = (w->checked + 1) % 3;
  } else if (type == BS_AUTORADIOBUTTON) {
    w->checked = BST_CHECKED;
    UncheckGroup(*w);
  }
  // The new state is stored before the parent hears of the click, so its handler reads the new
  // check. w is not used after the send, because that handler may destroy the button.
  HWND parent = w->parent;
  int id = w->id;
  if (parent != nullptr) SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

Window* CreateControl(Window& dialog, const plat::res::DialogItem& item, HFONT font) {
  CREATESTRUCT cs{};
  Builtin builtin = Builtin::None;
  switch (item.cls) {
    case plat::res::ControlClass::Button: cs.lpszClass = "Button"; builtin = Builtin::Button; break;
    case plat::res::ControlClass::Static: cs.lpszClass = "Static"; builtin = Builtin::Static; break;
    case plat::res::ControlClass::Edit: cs.lpszClass = "Edit"; builtin = Builtin::Edit; break;
    case plat::res::ControlClass::Progress: cs.lpszClass = "msctls_progress32"; builtin = Builtin::Progress; break;
  }
  // A template item is always made a child, even if its style lacks the bit.
  DWORD style = item.style | WS_CHILD;
  cs.style = static_cast<LONG>(style);
  cs.dwExStyle = item.exStyle;
  cs.lpszName = item.text;
  cs.x = DialogX(item.x);
  cs.y = DialogY(item.y);
  cs.cx = DialogX(item.cx);
  cs.cy = DialogY(item.cy);
  cs.hwndParent = dialog.hwnd;
  // For a child window the menu field carries the control id.
  cs.hMenu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<int>(item.id)));
  // Created without a C++ object; one can be bound later through CWnd::SubclassDlgItem.
  Window* w = MakeWindow(nullptr, cs, builtin);
  if (w == nullptr) return nullptr;
  w->style = style;
  w->font = font;
  // SS_ICON is a type number, so it is compared under the mask. An icon id of 0 leaves the control
  // without an icon.
  if (builtin == Builtin::Static && (style & SS_TYPEMASK) == SS_ICON && item.icon != 0)
    w->staticIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(item.icon));
  return w;
}

}  // namespace plat::ui
