/*
 * Builds dialog windows from templates, runs the modal loop and supplies the default behaviour of
 * dialogs and message boxes. CreateDialogWindow makes the window, then its controls, then sends
 * WM_INITDIALOG and shows it. RunModal handles messages until EndDialog sets the modalEnded flag
 * on the window, then reports the result, enables the owner, destroys the dialog and gives back
 * the focus. Handlers can destroy a window during these steps, so the code keeps handles and looks
 * the window up again.
 */
#include "platform/ui/dialog_impl.h"

#include <algorithm>

#include "platform/base/lasterror.h"
#include "platform/gdi/objects.h"
#include "platform/present/presenter.h"
#include "platform/res/resources.h"
#include "platform/ui/controls_impl.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/winapp.h"

namespace plat::ui {
namespace {

const char* g_inputSource = "user";

}  // namespace

const char* InputSource() { return g_inputSource; }
// Names the source of input for as long as the scope lives; EndDialog records it as what ended a
// dialog. Scopes may nest, since each restores the previous name. The pointer is kept as it is, so
// the text must outlive the scope.
InputSourceScope::InputSourceScope(const char* source) : previous_(g_inputSource) { g_inputSource = source; }
InputSourceScope::~InputSourceScope() { g_inputSource = previous_; }

// A parent that is a child window is replaced by its top-level window, because that is what must
// be disabled. Without a parent, the active window serves if it is visible, enabled and not being
// destroyed.
HWND ModalOwner(HWND parent) {
  if (Window* p = Peek(parent)) return TopLevelOf(*p)->hwnd;
  Model& m = TheModel();
  if (Window* a = Peek(m.active); a != nullptr && (a->style & WS_VISIBLE) != 0 && (a->style & WS_DISABLED) == 0 &&
                                  !a->destroying)
    return a->hwnd;
  return NewestActiveTopLevel();
}

// Returns null if the template is unknown, a handler refuses creation, a control cannot be made or
// the window is destroyed on the way.
HWND CreateDialogWindow(CWnd* object, UINT templateId, HWND parentOrOwner, bool modal) {
  const plat::res::DialogTemplate* t = plat::res::FindDialog(templateId);
  if (t == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  DWORD style = t->style;
  // A modal dialog must be top-level, so this comes before the child test that decides frame and
  // position.
  if (modal) style &= ~WS_CHILD;
  const bool child = IsChildStyle(style);
  int cx = DialogX(t->cx), cy = DialogY(t->cy);
  // The template gives the size of the client area, so the frame is added around it. A child with
  // DS_CONTROL gets no frame.
  Frame f = child && (style & DS_CONTROL) != 0 ? Frame{} : FrameFor(style, t->exStyle, false, true);
  int width = cx + f.left + f.right, height = cy + f.top + f.bottom;
  int x = 0, y = 0;
  if (child) {
    x = DialogX(t->x);
    y = DialogY(t->y);
  } else {
    RECT area{0, 0, ScreenSize().cx, ScreenSize().cy};
    if (Window* owner = Peek(parentOrOwner)) area = ScreenRect(*TopLevelOf(*owner));
    // Centres over the owner's top-level window, or over the screen without one. For an area 800
    // wide and a dialog 300 wide the offset is 250; a dialog wider than the area starts to the
    // left of it.
    x = area.left + ((area.right - area.left) - width) / 2;
    y = area.top + ((area.bottom - area.top) - height) / 2;
  }
  CREATESTRUCT cs{};
  cs.lpszClass = "#32770";
  cs.lpszName = t->caption;
  cs.style = static_cast<LONG>(style);
  cs.dwExStyle = t->exStyle;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parentOrOwner;
  // Read before the window exists, since creating and showing it can move the focus that RunModal
  // later restores.
  HWND focusBefore = TheModel().focus;
  Window* w = MakeWindow(object, cs, Builtin::Dialog);
  if (w == nullptr) return nullptr;
  HWND hwnd = w->hwnd;
  w->templateId = templateId;
  w->modal = modal;
  w->restoreFocus = focusBefore;
  w->ownedFont = plat::gdi::CreateTemplateFont(t->face, t->points);
  w->font = w->ownedFont;
  SetLastError(0);
  // A handler vetoes creation by answering -1, or may have destroyed the window itself.
  if (Dispatch(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || Peek(hwnd) == nullptr) {
    FailCreation(hwnd);
    return nullptr;
  }
  for (const plat::res::DialogItem& item : t->items) {
    Window* dialog = Peek(hwnd);
    if (dialog == nullptr || CreateControl(*dialog, item, dialog->font) == nullptr) {
      ::DestroyWindow(hwnd);
      return nullptr;
    }
  }
  // Sent once all controls exist, because OnInitDialog loads the fields, and before the window is
  // shown, so that it first appears filled in.
  Dispatch(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(hwnd)), 0);
  if (Peek(hwnd) == nullptr) return nullptr;
  // A modal dialog is shown even if its template lacks WS_VISIBLE; otherwise the user would face a
  // disabled owner and nothing to answer.
  if (modal || (t->style & WS_VISIBLE) != 0) ::ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

// The caller passes the owner only if it disabled it, else null. quitResult is returned if the
// window disappears or the application quits before a result is set.
int RunModal(HWND hwnd, HWND owner, int quitResult) {
  int result = quitResult;
  std::string by = "quit";
  for (;;) {
    Window* w = Peek(hwnd);
    if (w == nullptr) break;
    // Tested before waiting, so a dialog that was ended during WM_INITDIALOG returns without
    // needing a message.
    if (w->modalEnded) {
      result = w->modalResult;
      by = w->endedBy;
      break;
    }
    MSG msg;
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      // Taking the quit message used it up, so it is posted again for the outer loops to end as
      // well.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (!PreTranslate(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  HWND restore = nullptr;
  if (Window* w = Peek(hwnd)) {
    restore = w->restoreFocus;
    if (plat::Presenter* p = plat::CurrentPresenter()) {
      WindowView view = ViewOf(*w);
      w->endedReported = true;
      p->Ended(view, result, by);
    }
  }
  // The owner is enabled before the dialog goes, so that it can take the activation; a disabled
  // one would be passed over for another window.
  if (owner != nullptr) ::EnableWindow(owner, TRUE);
  ::DestroyWindow(hwnd);
  // The earlier focus window may have been destroyed while the dialog ran. This comes last, as
  // destroying the dialog can move the focus too.
  if (restore != nullptr && Peek(restore) != nullptr) ::SetFocus(restore);
  return result;
}

// An id set by DM_SETDEFID comes first, then the first child with the default button style, then
// IDOK, even if no such button exists.
int DefaultButtonId(HWND dialog) {
  Window* w = Peek(dialog);
  if (w == nullptr) return IDOK;
  if (w->defId != 0) return w->defId;
  for (HWND child : w->children) {
    Window* c = Peek(child);
    if (c != nullptr && c->builtin == Builtin::Button && ButtonType(*c) == BS_DEFPUSHBUTTON) return c->id;
  }
  return IDOK;
}

// A dialog that has its result but is still unwinding no longer counts as open.
bool ModalOpen() {
  for (auto& [key, w] : TheModel().windows)
    if (w->modal && !w->modalEnded && !w->destroying) return true;
  return false;
}

std::string ResultName(int result) {
  switch (result) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return std::to_string(result);
  }
}

namespace {

bool MessageBoxProc(Window& w, UINT msg, WPARAM wp, LRESULT* result) {
  switch (msg) {
    case WM_COMMAND: {
      int id = LOWORD(wp);
      // Ids that the box does not offer are swallowed without ending it.
      if (std::find(w.buttons.begin(), w.buttons.end(), id) != w.buttons.end()) ::EndDialog(w.hwnd, id);
      *result = 0;
      return true;
    }
    case WM_CLOSE:
      // Closing answers Cancel where the box has that button, and OK for a plain OK box. Any other
      // box, such as Yes and No, ignores the request because no answer would be neutral.
      if (std::find(w.buttons.begin(), w.buttons.end(), IDCANCEL) != w.buttons.end())
        ::EndDialog(w.hwnd, IDCANCEL);
      else if ((w.boxType & 0xF) == 0)
        ::EndDialog(w.hwnd, IDOK);
      *result = 0;
      return true;
    default: return false;
  }
}

}  // namespace

bool DialogProc(Window& w, UINT msg, WPARAM wp, LPARAM, LRESULT* result) {
  if (w.builtin == Builtin::MessageBox && MessageBoxProc(w, msg, wp, result)) return true;
  switch (msg) {
    case WM_CLOSE: {
      if (w.builtin != Builtin::Dialog) return false;
      HWND cancel = ::GetDlgItem(w.hwnd, IDCANCEL);
      Window* c = Peek(cancel);
      // A disabled Cancel button blocks closing, while a missing one does not. The command is
      // posted and not run here, so the dialog is not ended inside its own WM_CLOSE.
      if (c == nullptr || (c->style & WS_DISABLED) == 0)
        PostAsInput(w.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      *result = 0;
      return true;
    }
    case WM_SETFOCUS: {
      // The dialog itself does not keep the focus: it passes it to the first tab stop, or in a
      // message box to the default button.
      HWND target = FirstTabStop(w.hwnd);
      if (w.builtin == Builtin::MessageBox) target = ::GetDlgItem(w.hwnd, DefaultButtonId(w.hwnd));
      if (target != nullptr) SetFocusTo(target);
      *result = 0;
      return true;
    }
    case DM_GETDEFID: {
      // DefaultButtonId always gives some id, so the control is looked up as well; 0 tells the
      // sender that there is no such button.
      int id = DefaultButtonId(w.hwnd);
      *result = ::GetDlgItem(w.hwnd, id) != nullptr ? MAKELONG(id, DC_HASDEFID) : 0;
      return true;
    }
    case DM_SETDEFID:
      w.defId = static_cast<int>(wp);
      *result = TRUE;
      return true;
    case WM_INITDIALOG: *result = TRUE; return true;
    default: return false;
  }
}

}  // namespace plat::ui
