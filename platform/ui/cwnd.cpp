/*
 * Routes window messages to C++ handlers and wraps the window functions as CWnd methods.
 * AfxCallWndProc records the message on a per-thread stack and calls WindowProc, which tries the
 * message maps through OnWndMsg and falls back to DefWindowProc; WM_COMMAND goes through OnCommand
 * and OnCmdMsg instead. Default() reads the top of that stack to pass the running message on. The
 * window's state lives in a Window record that points back to its CWnd, and Attach, Detach and the
 * destructor keep that link in step with m_hWnd. Much of the rest forwards m_hWnd to the global
 * function of the same name.
 */
#include "platform/ui/cwnd.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/gdi/font.h"
#include "platform/ui/ddx.h"
#include "platform/ui/focus.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window_model.h"

using namespace plat::ui;

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace plat::ui {

// Searches the map of the most derived class first and then its bases, so a derived handler hides
// a base one. A table ends at the entry with a null pfn, and the chain ends where pfnGetBaseMap is
// null.
const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message) {
  for (; map != nullptr; map = map->pfnGetBaseMap == nullptr ? nullptr : map->pfnGetBaseMap()) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e != nullptr && e->pfn != nullptr; ++e)
      if (e->kind == AfxEntryKind::Message && e->nMessage == message) return e;
  }
  return nullptr;
}

// Same walk for commands. An entry covers the ids from nID to nLastID, both included, and its
// notification code must match exactly.
const AFX_MSGMAP_ENTRY* FindCommandEntry(const AFX_MSGMAP* map, UINT id, UINT code) {
  for (; map != nullptr; map = map->pfnGetBaseMap == nullptr ? nullptr : map->pfnGetBaseMap()) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e != nullptr && e->pfn != nullptr; ++e)
      if (e->kind == AfxEntryKind::Command && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
  }
  return nullptr;
}

}  // namespace plat::ui

// CCmdTarget

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root of the chain: only the end marker and no base. The tables are static because callers
  // keep pointers into them.
  static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntryKind::Message, 0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// TRUE means that a handler was found and run; the handler's own result is dropped. GetMessageMap
// is virtual, so the search starts at the object's real class.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void*, AFX_CMDHANDLERINFO*) {
  const AFX_MSGMAP_ENTRY* e = FindCommandEntry(GetMessageMap(), nID, static_cast<UINT>(nCode));
  if (e == nullptr) return FALSE;
  e->pfn(static_cast<CCmdTarget*>(this), nID, 0, 0);
  return TRUE;
}

// The current message of each window procedure on this thread, for Default().
namespace {
// A stack, because a handler that sends a message enters another window procedure before its own
// has returned.
thread_local std::vector<MSG> t_current;
// Stands in as the current message while no window procedure is running.
thread_local MSG t_pumped{};
}  // namespace

// The pointer leads into the vector, so the next message sent may make it invalid. Copy the fields
// you need before sending anything.
const MSG* AfxGetCurrentMessage() { return t_current.empty() ? &t_pumped : &t_current.back(); }

namespace plat::ui {
void SetPumpedMessage(const MSG& msg) { t_pumped = msg; }
}  // namespace plat::ui

// Runs one message through the object's WindowProc, with the message on the stack for that time.
// Exceptions are turned into Fatal here so that they do not unwind into the code that sent the
// message.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Time and cursor position are left zero, so a handler cannot read them from the current
  // message.
  t_current.push_back(MSG{hWnd, nMsg, wParam, lParam, 0, {0, 0}});
  LRESULT result = 0;
  try {
    result = pWnd->WindowProc(nMsg, wParam, lParam);
  } catch (CException* e) {
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    Fatal(std::string("an exception escaped a message handler: ") + text);
  } catch (std::exception& e) {
    Fatal(std::string("an exception escaped a message handler: ") + e.what());
  } catch (...) {
    Fatal("an exception escaped a message handler");
  }
  t_current.pop_back();
  return result;
}

// CWnd

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Destroys the window only if it still exists and is still bound to this object; after Detach, or
// once another object has taken the window, it is left alone. The parts of derived classes are
// already gone at this point, so no message may reach the object any more.
CWnd::~CWnd() {
  if (m_hWnd != nullptr) {
    Window* w = Peek(m_hWnd);
    if (w != nullptr && w->object == this) {
      // The object goes first: the window ends as a plain one, without calling back into it.
      w->object = nullptr;
      ::DestroyWindow(m_hWnd);
    }
  }
}

// A window without a bound object gets a temporary wrapper, so a non-null result does not prove
// that the program has an object for it. As in MFC, do not keep the pointer.
CWnd* CWnd::FromHandle(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  if (w->object != nullptr) return w->object;
  return TemporaryWrapper(*w);
}

// Never makes a wrapper: null means an unknown handle or a window without a bound object. The
// thread is checked only once the window is found, so an unknown handle gives null on any thread.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return nullptr;
  if (!OnUiThread()) Fatal("a window call from a thread other than the user-interface thread");
  return w->object;
}

// A window has at most one object; attaching to one that is already bound fails and leaves the old
// binding in place.
BOOL CWnd::Attach(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->object != nullptr) return FALSE;
  Bind(*w, this);
  return TRUE;
}

// Cuts the link on both sides and leaves the window alive. The object's destructor will then no
// longer destroy it, so the caller takes over the returned handle.
HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (Window* w = Peek(hwnd); w != nullptr && w->object == this) w->object = nullptr;
  m_hWnd = nullptr;
  return hwnd;
}

// Subclassing is plain attaching here, so it fails for a window that already has an object.
BOOL CWnd::SubclassWindow(HWND hwnd) { return Attach(hwnd); }

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  // The control must already exist, so the parent has to be created before its items are
  // subclassed.
  HWND item = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return item != nullptr && SubclassWindow(item);
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  // Always makes a child window; use CreateEx for a top-level one.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  CREATESTRUCT cs{};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.lpCreateParams = lpParam;
  // The hook may edit cs, which is why the window is created from cs and not from the arguments.
  // If it refuses, PostNcDestroy still runs, so an object that deletes itself there is freed; do
  // not touch such an object after FALSE.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  HWND hwnd = CreateWindowFor(this, cs, Builtin::None);
  return hwnd != nullptr;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  // Turns the corners into a size: (10, 20, 110, 70) becomes position 10, 20 and size 100 by 50.
  // The id travels in the menu parameter.
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, pParentWnd == nullptr ? nullptr : pParentWnd->m_hWnd,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// Returns FALSE when no handler takes the message and leaves *pResult alone; WindowProc then asks
// DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    // A handled command answers 1, whatever its handler returned.
    result = 1;
  } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // The whole WM_CTLCOLOR range shares one map entry. The handler gets the control type as its
    // first argument, 0 for a message box up to 6 for a static control.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), WM_CTLCOLOR);
    if (e == nullptr) return FALSE;
    result = e->pfn(static_cast<CCmdTarget*>(this), message - WM_CTLCOLORMSGBOX, wParam, lParam);
  } else {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(GetMessageMap(), message);
    if (e == nullptr) return FALSE;
    result = e->pfn(static_cast<CCmdTarget*>(this), 0, wParam, lParam);
  }
  if (pResult != nullptr) *pResult = result;
  return TRUE;
}

// Splits wParam into id and notification code: 0x03000064 is id 100 with EN_CHANGE. The control's
// handle in lParam is not passed on.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Peek(m_hWnd);
  if (w == nullptr) return 0;
  // A window with a procedure of its own gets the unhandled message there, otherwise the common
  // behaviour applies. Once the window is gone the answer is 0.
  if (w->superProc != nullptr) return w->superProc(m_hWnd, message, wParam, lParam);
  return DefaultProc(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
// Does nothing here, so an object is not deleted with its window unless a derived class does so in
// its override.
void CWnd::PostNcDestroy() {}
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::DoDataExchange(CDataExchange*) {}

// Runs the exchange in one direction: TRUE reads the controls into members, FALSE fills the
// controls. A CUserException is taken as failed validation and gives FALSE; other exceptions pass
// through to the caller. Members exchanged before the failure are not restored.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

// Uses the parameters as the message arrived, so values changed by the handler have no effect.
// Call it only from inside a handler; elsewhere it would repeat the last pumped message.
LRESULT CWnd::Default() {
  const MSG* m = AfxGetCurrentMessage();
  return DefWindowProc(m->message, m->wParam, m->lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

namespace {
void SendToDescendants(HWND hwnd, UINT message, WPARAM wp, LPARAM lp, bool deep, bool onlyPerm) {
  Window* w = Peek(hwnd);
  if (w == nullptr) return;
  // Works on a copy, since a handler may create or destroy windows and change the list. Each
  // handle is looked up again before use, so a child destroyed meanwhile is skipped.
  std::vector<HWND> children = w->children;
  for (HWND child : children) {
    Window* c = Peek(child);
    if (c == nullptr) continue;
    // With onlyPerm a child without a bound object gets no message, but its own children are still
    // visited.
    if (!onlyPerm || c->object != nullptr) Dispatch(child, message, wp, lp);
    if (deep) SendToDescendants(child, message, wp, lp, deep, onlyPerm);
  }
}
}  // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
  if (Find(m_hWnd) == nullptr) return;
  SendToDescendants(m_hWnd, message, wParam, lParam, bDeep != FALSE, bOnlyPerm != FALSE);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString); }
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
  return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}
// Asks for the length first and adds one byte for the terminator: a text of 5 characters needs a
// buffer of 6.
void CWnd::GetWindowText(CString& rString) const {
  int length = ::GetWindowTextLengthA(m_hWnd);
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  ::GetWindowTextA(m_hWnd, buffer.data(), length + 1);
  rString = buffer.data();
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }

// Bits are removed first and then added, so a bit named in both ends up set: 0x50000000 without
// WS_VISIBLE and with WS_DISABLED gives 0x48000000. FALSE also means that nothing changed. The
// third argument is ignored, so no SetWindowPos follows.
BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
  Window* w = Find(m_hWnd);
  if (w == nullptr) return FALSE;
  DWORD style = (w->style & ~dwRemove) | dwAdd;
  if (style == w->style) return FALSE;
  w->style = style;
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT) {
  Window* w = Find(m_hWnd);
  if (w == nullptr) return FALSE;
  DWORD style = (w->exStyle & ~dwRemove) | dwAdd;
  if (style == w->exStyle) return FALSE;
  w->exStyle = style;
  return TRUE;
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
// Treats the rectangle as two points, which relies on left, top and right, bottom lying next to
// each other in RECT.
void CWnd::ScreenToClient(LPRECT lpRect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
void CWnd::ClientToScreen(LPRECT lpRect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&lpRect->right));
}
BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  return ::SetWindowPos(m_hWnd, pWndInsertAfter == nullptr ? nullptr : pWndInsertAfter->m_hWnd, x, y, cx, cy, nFlags);
}
void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
  ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

// A child is centred in its parent's client area, in client coordinates that start at 0, 0. A
// top-level window is centred on the alternate owner if given, else on its owner, else on the
// screen. The alternate owner is ignored for a child.
void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  Window* w = Find(m_hWnd);
  if (w == nullptr) return;
  RECT area;
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (!IsTopLevel(*w)) {
    Window* parent = Peek(w->parent);
    SIZE client = parent == nullptr ? SIZE{0, 0} : ClientSize(*parent);
    area = RECT{0, 0, client.cx, client.cy};
  } else {
    Window* owner = pAlternateOwner != nullptr ? Find(pAlternateOwner->m_hWnd) : Peek(w->owner);
    if (owner != nullptr) {
      area = ScreenRect(*owner);
    } else {
      SIZE screen = ScreenSize();
      area = RECT{0, 0, screen.cx, screen.cy};
    }
  }
  // An owner from 100 to 500 and a width of 200 give 100 + (400 - 200) / 2 = 200. A window wider
  // than the area starts left of it; the result is not kept on the screen.
  int x = area.left + ((area.right - area.left) - width) / 2;
  int y = area.top + ((area.bottom - area.top) - height) / 2;
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// Falls back to the parent, so a child window has an owner too.
CWnd* CWnd::GetOwner() const {
  Window* w = Find(m_hWnd);
  return w == nullptr ? nullptr : FromHandle(w->owner != nullptr ? w->owner : w->parent);
}
CWnd* CWnd::GetTopLevelParent() const {
  Window* w = Find(m_hWnd);
  return w == nullptr ? nullptr : FromHandle(TopLevelOf(*w)->hwnd);
}
CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
BOOL CWnd::IsChild(const CWnd* pWnd) const { return pWnd != nullptr && ::IsChild(m_hWnd, pWnd->m_hWnd); }
CWnd* CWnd::GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }

// Returns the window that had the focus before, or null if there was none.
CWnd* CWnd::SetFocus() {
  HWND old = ::SetFocus(m_hWnd);
  return old == nullptr ? nullptr : FromHandle(old);
}
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) { ::SetDlgItemTextA(m_hWnd, nID, lpszString); }
int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
  return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
}
int CWnd::GetDlgItemText(int nID, CString& rString) const {
  // Emptied first, so a missing control leaves an empty text instead of the caller's old one.
  rString.Empty();
  HWND item = ::GetDlgItem(m_hWnd, nID);
  if (item == nullptr) return 0;
  CWnd* wrapper = FromHandle(item);
  wrapper->GetWindowText(rString);
  return rString.GetLength();
}
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  char text[32];
  // The same bits print differently: 0xFFFFFFFF is -1 when signed and 4294967295 when not.
  if (bSigned) std::snprintf(text, sizeof text, "%d", static_cast<int>(nValue));
  else std::snprintf(text, sizeof text, "%u", nValue);
  SetDlgItemText(nID, text);
}
// A result of 0 may be a real zero or a text that is not a number; only lpTrans tells them apart.
// A signed -1 comes back as 4294967295, so cast the result to int.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  CString text;
  GetDlgItemText(nID, text);
  long long value = 0;
  bool ok = ParseDialogNumber(text, bSigned != FALSE, &value);
  if (lpTrans != nullptr) *lpTrans = ok ? TRUE : FALSE;
  return ok ? static_cast<UINT>(value) : 0;
}
void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
// Goes by the id range, both ends included, and not by WS_GROUP. If nIDCheckButton lies outside
// the range, all its buttons end up unchecked.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    ::CheckDlgButton(m_hWnd, id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

// Null means that the window reports no font of its own.
CFont* CWnd::GetFont() const {
  HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  return font == nullptr ? nullptr : CFont::FromHandle(font);
}
void CWnd::SetFont(CFont* pFont, BOOL bRedraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont == nullptr ? nullptr : pFont->m_hObject), bRedraw);
}
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? 1 : 0, reinterpret_cast<LPARAM>(hIcon)));
}
// Reads the window record directly, so unlike SetIcon it sends no message that a handler could
// answer.
HICON CWnd::GetIcon(BOOL bBigIcon) const {
  Window* w = Find(m_hWnd);
  return w == nullptr ? nullptr : (bBigIcon ? w->bigIcon : w->smallIcon);
}
CMenu* CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
BOOL CWnd::SetMenu(CMenu* pMenu) { return ::SetMenu(m_hWnd, pMenu == nullptr ? nullptr : pMenu->m_hMenu); }
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
  return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

// Invalidate, UpdateWindow and RedrawWindow do nothing, so do not count on them to trigger
// WM_PAINT.
void CWnd::Invalidate(BOOL) {}
void CWnd::UpdateWindow() {}
void CWnd::RedrawWindow() {}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

// The base handlers from here on pass the running message to Default(). They ignore their
// arguments, so an override that calls its base version with other values still gets the behaviour
// for the original message.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnClose() { Default(); }
