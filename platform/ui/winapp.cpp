/*
 * Runs the application object's message loop, routes its commands and owns its name strings. Run
 * peeks for messages and calls OnIdle while there are none; PumpMessage then takes one message,
 * offers it to PreTranslate and dispatches it if no window took it. A zero from GetMessageA ends
 * the loop, and its code travels through m_nQuitCode to ExitInstance. The Afx getters all read
 * g_app, which the constructor and destructor maintain.
 */
#include "platform/ui/winapp.h"

#include <cstdlib>
#include <cstring>

#include "platform/res/framework_strings.h"
#include "platform/res/resources.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

namespace {
CWinApp* g_app = nullptr;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

const AFX_MSGMAP* CWinApp::GetThisMessageMap() {
  using ThisClass = CWinApp;
  // The zeroed entry with a null handler closes the table, since the map carries no count.
  static const AFX_MSGMAP_ENTRY entries[] = {
      ON_COMMAND(ID_APP_EXIT, OnAppExit){AfxEntryKind::Message, 0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWinApp::GetMessageMap() const { return GetThisMessageMap(); }

// A match runs the handler at once; FALSE means this map has no entry for the id and code. The
// last two arguments are ignored.
BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void*, AFX_CMDHANDLERINFO*) {
  const AFX_MSGMAP_ENTRY* e = plat::ui::FindCommandEntry(GetMessageMap(), nID, static_cast<UINT>(nCode));
  if (e == nullptr) return FALSE;
  e->pfn(static_cast<CWinApp*>(this), nID, 0, 0);
  return TRUE;
}

CWinApp::CWinApp(LPCSTR lpszAppName) {
  // The first object constructed stays the application; a later one does not displace it, and its
  // destructor leaves the pointer alone.
  if (g_app == nullptr) g_app = this;
  if (lpszAppName != nullptr) {
    m_pszAppName = strdup(lpszAppName);
    m_bNameGiven = true;
  }
}

CWinApp::~CWinApp() {
  free(const_cast<char*>(m_pszAppName));
  free(const_cast<char*>(m_pszRegistryKey));
  free(const_cast<char*>(m_pszProfileName));
  if (g_app == this) g_app = nullptr;
}

void CWinApp::SetAppNameFromResources() {
  // A name passed to the constructor wins over the resource string.
  if (m_bNameGiven) return;
  free(const_cast<char*>(m_pszAppName));
  const char* name = plat::res::FindString(plat::res::kIdsApplicationName);
  m_pszAppName = strdup(name == nullptr ? "" : name);
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_nQuitCode; }

BOOL CWinApp::PumpMessage() {
  if (!::GetMessageA(&m_msgCur, nullptr, 0, 0)) {
    m_nQuitCode = static_cast<int>(m_msgCur.wParam);
    plat::ui::SetPumpedMessage(m_msgCur);
    return FALSE;
  }
  plat::ui::SetPumpedMessage(m_msgCur);
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageA(&m_msgCur);
  }
  return TRUE;
}

// Asks for another idle round only at count 0: Run calls OnIdle(0), peeks again, calls OnIdle(1),
// gets FALSE and goes on to block in GetMessageA.
BOOL CWinApp::OnIdle(LONG lCount) { return lCount <= 0 ? TRUE : FALSE; }

// Paint and system timer messages do not restart idle counting, or idle work would run again after
// each of them.
BOOL CWinApp::IsIdleMessage(MSG* pMsg) {
  return pMsg->message != WM_PAINT && pMsg->message != WM_SYSTIMER ? TRUE : FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) { return plat::ui::PreTranslate(pMsg) ? TRUE : FALSE; }

int CWinApp::Run() {
  LONG idleCount = 0;
  for (;;) {
    MSG peek;
    while (!::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idleCount++)) {
    }
    do {
      if (!PumpMessage()) return ExitInstance();
      if (IsIdleMessage(&m_msgCur)) idleCount = 0;
    } while (::PeekMessageA(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

void CWinApp::OnAppExit() {
  if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCE(nIDResource)); }
HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const { return ::LoadIconA(m_hInstance, lpszResourceName); }
HICON CWinApp::LoadStandardIcon(LPCSTR lpszIconName) const { return ::LoadIconA(nullptr, lpszIconName); }
HCURSOR CWinApp::LoadStandardCursor(LPCSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }

// The profile name is copied from the application name now, so that name must be set before this
// call; a later change does not reach the profile.
void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
  free(const_cast<char*>(m_pszRegistryKey));
  m_pszRegistryKey = strdup(lpszRegistryKey == nullptr ? "" : lpszRegistryKey);
  free(const_cast<char*>(m_pszProfileName));
  m_pszProfileName = strdup(m_pszAppName == nullptr ? "" : m_pszAppName);
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  const char* text = plat::res::FindString(nIDRegistryKey);
  SetRegistryKey(text == nullptr ? "" : text);
}

CWinApp* AfxGetApp() { return g_app; }
CWinApp* AfxGetThread() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app == nullptr ? nullptr : g_app->m_pMainWnd; }
LPCSTR AfxGetAppName() {
  if (g_app != nullptr && g_app->m_pszAppName != nullptr) return g_app->m_pszAppName;
  const char* name = plat::res::FindString(plat::res::kIdsApplicationName);
  return name == nullptr ? "" : name;
}
HINSTANCE AfxGetInstanceHandle() { return g_app == nullptr ? nullptr : g_app->m_hInstance; }
HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

namespace plat::ui {
bool PreTranslate(MSG* msg) {
  // The walk ends after the top-level window, so an owner is not asked. A null or unknown handle
  // yields false.
  for (Window* w = Peek(msg->hwnd); w != nullptr; w = IsTopLevel(*w) ? nullptr : Peek(w->parent)) {
    if (w->object != nullptr && w->object->PreTranslateMessage(msg)) return true;
  }
  return false;
}
}  // namespace plat::ui
