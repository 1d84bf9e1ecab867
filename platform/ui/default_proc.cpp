// The built-in behaviour of each window class, the framework's window procedure and dispatching.
#include <algorithm>
#include <cstring>

#include "platform/gdi/colors.h"
#include "platform/gdi/objects.h"
#include "platform/ui/browser.h"
#include "platform/ui/controls_impl.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/focus.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

namespace plat::ui {
namespace {

// Last stop for messages that no class-specific procedure took. Unknown messages answer 0.
LRESULT CommonProc(Window& w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lp);
      w.text = text == nullptr ? "" : text;
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wp == 0) return 0;
      char* out = reinterpret_cast<char*>(lp);
      // wp is the buffer size with the terminator included. For "Hello" and a size of 4, three
      // characters are copied, out[3] is the terminator and the result is 3.
      std::size_t n = std::min<std::size_t>(w.text.size(), wp - 1);
      std::memcpy(out, w.text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w.text.size());
    case WM_SETFONT: w.font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w.font);
    case WM_SETICON: {
      // Big and small icons are kept apart, and the one being replaced is returned to the sender.
      HICON old = wp != 0 ? w.bigIcon : w.smallIcon;
      (wp != 0 ? w.bigIcon : w.smallIcon) = reinterpret_cast<HICON>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_CLOSE: ::DestroyWindow(w.hwnd); return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a system command itself, so they are masked off
      // before comparing: 0xF063 still counts as SC_CLOSE, 0xF060.
      switch (wp & 0xFFF0) {
        case SC_CLOSE:
          // Sends WM_CLOSE rather than destroying the window, so that the window's own handler can
          // refuse. Without a close entry in the system menu nothing happens.
          if (SystemMenuHas(w, SC_CLOSE)) SendMessageA(w.hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE: ::ShowWindow(w.hwnd, SW_MINIMIZE); return 0;
        case SC_RESTORE: ::ShowWindow(w.hwnd, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ERASEBKGND: return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return reinterpret_cast<LRESULT>(plat::gdi::SysColorBrush(COLOR_BTNFACE));
    default: return 0;
  }
}

}  // namespace

// Tries the procedure of the window's built-in class first and falls back to CommonProc for what
// it leaves. A handle without a window answers 0.
LRESULT DefaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return 0;
  switch (w->builtin) {
    case Builtin::Button:
    case Builtin::Static:
    case Builtin::Edit:
    case Builtin::Progress: {
      LRESULT result = 0;
      if (ControlProc(*w, msg, wp, lp, &result)) return result;
      break;
    }
    case Builtin::Dialog:
    case Builtin::MessageBox:
    case Builtin::Browser: {
      LRESULT result = 0;
      // A browser window has three layers: its own procedure, then the dialog behaviour, then the
      // common one.
      if (w->builtin == Builtin::Browser && BrowserProc(*w, msg, wp, lp, &result)) return result;
      if (DialogProc(*w, msg, wp, lp, &result)) return result;
      break;
    }
    case Builtin::None: break;
  }
  return CommonProc(*w, msg, wp, lp);
}

// Chooses one receiver: the bound object, else the class procedure in superProc, else the default.
// The one chosen must call the default itself if it wants it.
LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return 0;
  if (w->object != nullptr) return AfxCallWndProc(w->object, hwnd, msg, wp, lp);
  if (w->superProc != nullptr) return w->superProc(hwnd, msg, wp, lp);
  return DefaultProc(hwnd, msg, wp, lp);
}

}  // namespace plat::ui

using namespace plat::ui;

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* object = CWnd::FromHandlePermanent(hwnd);
  if (object == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
  return AfxCallWndProc(object, hwnd, msg, wp, lp);
}

// Goes straight to DefaultProc and not through Dispatch, so a window procedure can call it without
// getting the same message again.
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (Find(hwnd) == nullptr) return 0;
  return DefaultProc(hwnd, msg, wp, lp);
}
