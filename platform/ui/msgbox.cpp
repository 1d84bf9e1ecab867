/*
 * Builds a message box out of ordinary window-model windows and runs it modally. The public calls
 * differ in where text, caption and owner come from and all end in ShowMessageBox. That function
 * measures the text, lays out icon, lines and buttons, disables the owner, creates the box and its
 * children, and hands over to RunModal, whose result it returns. The texts and button ids are also
 * stored on the box itself, where the presenter's view reads them.
 */
#include "platform/ui/msgbox.h"

#include <string>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/res/resources.h"
#include "platform/ui/controls_impl.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/winapp.h"

namespace plat::ui {
namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
// Left edge of the text beside an icon: margin 12, icon 32 and another 12.
constexpr int kIconTextX = 56;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextId = 0xFFFF;

struct ButtonSpec {
  int id;
  const char* text;
};

// The order is the order from left to right, and the default button's index counts along it.
std::vector<ButtonSpec> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "中止(&A)"}, {IDRETRY, "再試行(&R)"}, {IDIGNORE, "無視(&I)"}};
    case MB_YESNOCANCEL: return {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}, {IDCANCEL, "キャンセル"}};
    case MB_YESNO: return {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "再試行(&R)"}, {IDCANCEL, "キャンセル"}};
    case MB_OK: return {{IDOK, "OK"}};
    default: Fatal("message box type " + std::to_string(type & MB_TYPEMASK) + " is not supported");
  }
}

// Splits at each newline and yields at least one line: an empty text gives one empty line, and
// "a\n" gives "a" and an empty one, which adds to the box's height.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Places a visible child at r, in client coordinates of the box. For a child window the hMenu
// field carries the control id, hence the cast.
Window* AddChild(Window& box, const char* cls, Builtin builtin, DWORD style, int id, const char* text, RECT r) {
  CREATESTRUCT cs{};
  cs.lpszClass = cls;
  cs.style = static_cast<LONG>(style | WS_CHILD | WS_VISIBLE);
  cs.lpszName = text;
  cs.x = r.left;
  cs.y = r.top;
  cs.cx = r.right - r.left;
  cs.cy = r.bottom - r.top;
  cs.hwndParent = box.hwnd;
  cs.hMenu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  Window* w = MakeWindow(nullptr, cs, builtin);
  if (w != nullptr) w->style |= WS_VISIBLE;
  return w;
}

}  // namespace

int ShowMessageBox(HWND ownerHint, const char* text, const char* caption, UINT type, UINT stringId) {
  std::string message = text == nullptr ? "" : text;
  // Done before the owner is touched, so an unsupported type stops here and no window is left
  // disabled.
  std::vector<ButtonSpec> buttons = ButtonsOf(type);
  const bool icon = (type & MB_ICONMASK) != 0;
  std::vector<std::string> lines = Lines(message);
  int textX = icon ? kIconTextX : kMargin;
  int textWidth = 0;
  for (const std::string& l : lines) textWidth = std::max(textWidth, TextWidth(l.c_str()));
  int textBottom = kMargin + static_cast<int>(lines.size()) * kLineHeight;
  // The buttons go below whichever reaches lower. The icon ends at 12 + 32 = 44, so text that ends
  // above that leaves contentBottom at 44, the buttons at 56 and the client height at 56 + 23 + 12
  // = 91.
  int contentBottom = std::max(textBottom, icon ? kMargin + kIconSize : 0);
  int n = static_cast<int>(buttons.size());
  // Three buttons take 3 * 75 + 2 * 6 = 237, so with both margins the client area is at least 261
  // wide, however short the text.
  int row = n * kButtonWidth + (n - 1) * kButtonGap;
  int clientWidth = std::max(textX + textWidth + kMargin, row + 2 * kMargin);
  int buttonTop = contentBottom + kMargin;
  int clientHeight = buttonTop + kButtonHeight + kMargin;

  HWND owner = ModalOwner(ownerHint);
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  Frame f = FrameFor(style, 0, false, true);
  // The layout above is in client units, while the window is created by its outer size, so the
  // frame is added on each side.
  int width = clientWidth + f.left + f.right, height = clientHeight + f.top + f.bottom;
  RECT area{0, 0, ScreenSize().cx, ScreenSize().cy};
  if (Window* o = Peek(owner)) area = ScreenRect(*o);
  CREATESTRUCT cs{};
  cs.lpszClass = "#32770";
  cs.lpszName = caption == nullptr ? "Error" : caption;
  cs.style = static_cast<LONG>(style);
  // Centres the box on the owner, or on the screen when there is none.
  cs.x = area.left + ((area.right - area.left) - width) / 2;
  cs.y = area.top + ((area.bottom - area.top) - height) / 2;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = owner;

  bool disabled = false;
  // Only an owner that was enabled is disabled and later handed to RunModal. One that some outer
  // modal window had already disabled must stay so when this box ends.
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    disabled = true;
  }
  // Read before the box exists, since creating and showing it can move the focus.
  HWND focusBefore = TheModel().focus;
  Window* box = MakeWindow(nullptr, cs, Builtin::MessageBox);
  if (box == nullptr) {
    // Without a box nothing would enable the owner again, so it is done here; the result 0 is none
    // of the button ids.
    if (disabled) ::EnableWindow(owner, TRUE);
    return 0;
  }
  HWND hwnd = box->hwnd;
  box->modal = true;
  box->restoreFocus = focusBefore;
  box->boxType = type;
  box->stringId = stringId;
  box->caption = cs.lpszName;
  box->text = cs.lpszName;
  if (icon)
    AddChild(*box, "Static", Builtin::Static, SS_ICON, -1, "", RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize});
  AddChild(*Peek(hwnd), "Static", Builtin::Static, SS_LEFT, kTextId, message.c_str(),
           RECT{textX, kMargin, textX + textWidth, textBottom});
  int x = (clientWidth - row) / 2;
  // The default button sits in the bits above the low byte: MB_DEFBUTTON2, 0x100, gives index 1.
  // An index past the last button, such as the third of two, falls back to the first.
  int defaultIndex = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (defaultIndex >= n) defaultIndex = 0;
  for (int i = 0; i < n; ++i) {
    DWORD bs = (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
    AddChild(*Peek(hwnd), "Button", Builtin::Button, bs, buttons[static_cast<std::size_t>(i)].id,
             buttons[static_cast<std::size_t>(i)].text, RECT{x, buttonTop, x + kButtonWidth, buttonTop + kButtonHeight});
    // Kept in the same order as the buttons, for ViewOf to turn into names.
    Peek(hwnd)->buttons.push_back(buttons[static_cast<std::size_t>(i)].id);
    x += kButtonWidth + kButtonGap;
  }
  Window* b = Peek(hwnd);
  b->caption = cs.lpszName;
  // Until now text held the caption. ViewOf reports caption and text separately, so the message
  // has to be in place before the window is shown.
  b->text = message;
  ::ShowWindow(hwnd, SW_SHOW);
  return RunModal(hwnd, disabled ? owner : nullptr, 0);
}

}  // namespace plat::ui

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return plat::ui::ShowMessageBox(owner, text, caption, type, 0);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  return plat::ui::ShowMessageBox(nullptr, text, AfxGetAppName(), type, 0);
}

int AfxMessageBox(UINT stringId, UINT type, UINT) {
  // An id with no string gives an empty box instead of a failure, and the id still goes along for
  // the report.
  const char* text = plat::res::FindString(stringId);
  return plat::ui::ShowMessageBox(nullptr, text == nullptr ? "" : text, AfxGetAppName(), type, stringId);
}
