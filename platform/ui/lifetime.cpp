/*
 * Creates windows in the model and takes them apart again, keeping window records and C++ objects
 * in step. MakeWindow builds and registers the record, and CreateWindowFor adds WM_CREATE and the
 * first showing. DestroyWindow removes owned pop-ups, marks the whole tree, sends WM_DESTROY from
 * parent to children and then WM_NCDESTROY from children to parent, removing each record after its
 * last message. Handlers can destroy windows at each step, so handles are kept across messages and
 * looked up again.
 */
#include "platform/ui/lifetime.h"

#include <strings.h>

#include <cstring>

#include <algorithm>
#include <map>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/objects.h"
#include "platform/instance/foreign.h"
#include "platform/ui/focus.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/winapp.h"

namespace plat::ui {
namespace {

constexpr DWORD kCannotFindClass = 1407;

// Owns the CWnd objects made for windows that have none of their own, one for each handle.
std::map<HWND, std::unique_ptr<CWnd>>& Temporaries() {
  static std::map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

std::vector<std::string>& DestroyedPaths() {
  static std::vector<std::string> v;
  return v;
}

void SendDestroy(HWND hwnd) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return;
  Dispatch(hwnd, WM_DESTROY, 0, 0);
  // The handler may have destroyed the window, so the old pointer is not reused.
  w = Peek(hwnd);
  if (w == nullptr) return;
  // A copy, because handlers can change the list during the walk.
  std::vector<HWND> children = w->children;
  for (HWND child : children) SendDestroy(child);
}

// Removes the record after WM_NCDESTROY. Whatever is still needed is read from w before
// RemoveWindow, as w must not be used afterwards.
void Finish(HWND hwnd) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return;
  KillTimersOf(hwnd);
  // Losing the main window ends the program's message loop through WM_QUIT.
  if (MainWindow() == hwnd) {
    PostQuitMessage(0);
    AfxGetApp()->m_pMainWnd = nullptr;
  }
  // A window destroyed while shown disappears, once for the outermost window going; a modal one was
  // already reported as closed.
  Window* parentWindow = IsTopLevel(*w) ? nullptr : Peek(w->parent);
  // A parent that is going too accounts for this window, so only the outermost path is recorded. A
  // child-style window is recorded only when it was shown as a dialog.
  bool withParent = parentWindow != nullptr && parentWindow->destroying;
  if (w->reported && !w->endedReported && !withParent &&
      (!IsChildStyle(w->style) || w->reported->kind == ViewKind::Dialog))
    DestroyedPaths().push_back(w->reported->path);
  if (w->ownedFont != nullptr) plat::gdi::DeleteFontHandle(w->ownedFont);
  if (Window* parent = Peek(w->parent)) {
    auto& c = parent->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
  }
  DestroyMenusOf(*w);
  CWnd* object = w->object;
  // Pointers that TemporaryWrapper gave out for this window end here.
  Temporaries().erase(hwnd);
  bool wasActive = TheModel().active == hwnd;
  HWND owner = w->owner;
  RemoveWindow(hwnd);
  // Comes after the removal, so the closed window cannot be chosen again.
  if (wasActive) ActivateAfterLoss(owner);
  if (object != nullptr) {
    object->m_hWnd = nullptr;
    // Must stay last: the object may delete itself here, as CFrameWnd does.
    object->PostNcDestroy();
  }
}

void SendNcDestroy(HWND hwnd) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) SendNcDestroy(child);
  // Destroying the children may have taken this window along.
  if (Peek(hwnd) == nullptr) return;
  Dispatch(hwnd, WM_NCDESTROY, 0, 0);
  Finish(hwnd);
}

// Marks the tree before any message goes out, so a handler that calls DestroyWindow on a part of
// it gets TRUE at once and nothing is torn down twice.
void MarkDestroying(Window& w) {
  w.destroying = true;
  for (HWND child : w.children)
    if (Window* c = Peek(child)) MarkDestroying(*c);
}

}  // namespace

// Control names ignore case, while the dialog class must match exactly. Class atoms give None.
Builtin BuiltinOfClass(const char* className) {
  if (className == nullptr || IS_INTRESOURCE(className)) return Builtin::None;
  if (strcasecmp(className, "Button") == 0) return Builtin::Button;
  if (strcasecmp(className, "Static") == 0) return Builtin::Static;
  if (strcasecmp(className, "Edit") == 0) return Builtin::Edit;
  if (strcasecmp(className, "msctls_progress32") == 0) return Builtin::Progress;
  if (strcmp(className, "#32770") == 0) return Builtin::Dialog;
  return Builtin::None;
}

void Bind(Window& w, CWnd* object) {
  w.object = object;
  if (object != nullptr) object->m_hWnd = w.hwnd;
  // The window now has a real object, so its temporary wrapper is deleted; pointers to that
  // wrapper must not be kept.
  Temporaries().erase(w.hwnd);
}

void Unbind(Window& w) {
  if (w.object != nullptr) w.object->m_hWnd = nullptr;
  w.object = nullptr;
}

// Repeated calls for one window answer the same object until Bind or destruction deletes it.
CWnd* TemporaryWrapper(Window& w) {
  auto& temps = Temporaries();
  auto it = temps.find(w.hwnd);
  if (it != temps.end()) return it->second.get();
  auto wrapper = std::make_unique<CWnd>();
  wrapper->m_hWnd = w.hwnd;
  CWnd* raw = wrapper.get();
  temps[w.hwnd] = std::move(wrapper);
  return raw;
}

Window* MakeWindow(CWnd* object, const CREATESTRUCT& cs, Builtin builtin) {
  if (!OnUiThread()) Fatal("a window created outside the user-interface thread");
  if (!TheModel().uiThreadSet) BecomeUiThread();
  // Lets a simulated failure stop creation before anything has been built.
  if (plat::fault::Hit("CreateWindow")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  WNDPROC superProc = nullptr;
  std::string className;
  if (cs.lpszClass != nullptr && !IS_INTRESOURCE(cs.lpszClass)) className = cs.lpszClass;
  // A caller that names the built-in behaviour skips the class lookup, so its class need not be
  // registered.
  if (builtin == Builtin::None) {
    const WNDCLASSEXA* wc = FindClass(cs.lpszClass);
    builtin = BuiltinOfClass(cs.lpszClass);
    if (wc == nullptr && builtin == Builtin::None) {
      SetLastError(kCannotFindClass);
      return nullptr;
    }
    // A class with its own window procedure keeps it here; AfxWndProc needs no such entry.
    if (wc != nullptr && wc->lpfnWndProc != &AfxWndProc) superProc = wc->lpfnWndProc;
  }
  DWORD style = static_cast<DWORD>(cs.style);
  HWND parent = cs.hwndParent;
  Window* parentWindow = nullptr;
  if (parent != nullptr) {
    parentWindow = Find(parent);
    if (parentWindow == nullptr) return nullptr;
  }
  if (IsChildStyle(style) && parentWindow == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }

  auto w = std::make_unique<Window>();
  w->hwnd = NewHandle();
  w->className = className;
  w->builtin = builtin;
  w->superProc = superProc;
  w->exStyle = cs.dwExStyle;
  if (IsChildStyle(style)) {
    w->parent = parent;
    // For a child window the hMenu field carries the control id, not a menu.
    w->id = static_cast<int>(reinterpret_cast<INT_PTR>(cs.hMenu));
  } else {
    // An owner is a top-level window, even when the caller passed one of its controls.
    if (parentWindow != nullptr) w->owner = TopLevelOf(*parentWindow)->hwnd;
    w->menu = cs.hMenu;
    // An overlapped top-level window always has a caption.
    if ((style & WS_POPUP) == 0) style |= WS_CAPTION;
  }
  // The window starts hidden; showing it is a later step, after WM_CREATE in CreateWindowFor.
  w->style = style & ~WS_VISIBLE;
  // CW_USEDEFAULT is a marker, not a coordinate, and becomes 0 for position and size.
  int x = cs.x == CW_USEDEFAULT ? 0 : cs.x;
  int y = cs.y == CW_USEDEFAULT ? 0 : cs.y;
  int cx = cs.cx == CW_USEDEFAULT ? 0 : cs.cx;
  int cy = cs.cy == CW_USEDEFAULT ? 0 : cs.cy;
  w->rect = RECT{x, y, x + cx, y + cy};
  if (cs.lpszName != nullptr) w->text = cs.lpszName;
  if (!IsChildStyle(style) && (style & WS_SYSMENU) != 0) w->systemMenu = NewSystemMenu();
  Window& added = AddWindow(std::move(w));
  // The order of creation becomes the order of the children, which FirstTabStop follows.
  if (parentWindow != nullptr && IsChildStyle(style)) parentWindow->children.push_back(added.hwnd);
  if (object != nullptr) Bind(added, object);
  return &added;
}

HWND CreateWindowFor(CWnd* object, CREATESTRUCT& cs, Builtin builtin) {
  Window* w = MakeWindow(object, cs, builtin);
  if (w == nullptr) return nullptr;
  HWND hwnd = w->hwnd;
  // Cleared so that FailCreation sees only an error set during WM_CREATE.
  SetLastError(0);
  if (Dispatch(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    FailCreation(hwnd);
    return nullptr;
  }
  // The handler may have destroyed the window and still answered success.
  if (Peek(hwnd) == nullptr) return nullptr;
  if ((static_cast<DWORD>(cs.style) & WS_VISIBLE) != 0) ::ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

void FailCreation(HWND hwnd) {
  // Saved first, because the destruction can overwrite the last error.
  DWORD cause = GetLastError();
  if (Peek(hwnd) != nullptr) ::DestroyWindow(hwnd);
  SetLastError(cause != 0 ? cause : ERROR_INVALID_WINDOW_HANDLE);
}

std::vector<std::string> TakeDestroyedPaths() {
  std::vector<std::string> v;
  v.swap(DestroyedPaths());
  return v;
}

// Starts over from the first record each time, as one call can remove many windows and make a map
// iterator invalid.
void DestroyAllWindows() {
  for (;;) {
    Model& m = TheModel();
    if (m.windows.empty()) break;
    Window* top = TopLevelOf(*m.windows.begin()->second);
    ::DestroyWindow(top->hwnd);
  }
  Temporaries().clear();
  DestroyedPaths().clear();
}

}  // namespace plat::ui

using namespace plat::ui;

BOOL IsWindow(HWND hwnd) {
  if (plat::instance::IsForeign(hwnd)) return plat::instance::ForeignIsWindow(hwnd);
  return IsLive(hwnd) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  // Destruction is already under way further up the call stack.
  if (w->destroying) return TRUE;
  // Owned pop-ups go first.
  std::vector<HWND> owned;
  for (auto& [key, other] : TheModel().windows)
    if (other->owner == hwnd) owned.push_back(other->hwnd);
  // Works from the collected handles, since each call removes entries from the map.
  for (HWND o : owned) ::DestroyWindow(o);
  w = Peek(hwnd);
  if (w == nullptr) return TRUE;
  MarkDestroying(*w);
  // Moves the focus out while the window and its parent can still be looked up.
  LoseFocusInside(hwnd);
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  return TRUE;
}
