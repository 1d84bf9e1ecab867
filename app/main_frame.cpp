/*
 * Builds the main window around the wizard and takes the closing and sizing commands out of its
 * system menu. PreCreateWindow sets the style and class, then OnCreate makes the wizard while
 * CFrameWnd::LoadFrame is still running, so that the rest of LoadFrame can size the frame from the
 * wizard's window. Focus passes on to the wizard, and an active install page makes the frame
 * refuse the end of the Windows session.
 */
#include "app/main_frame.h"

#include "app/app_names.h"
#include "app/resource_ids.h"

IMPLEMENT_DYNAMIC(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_ERASEBKGND()
  ON_WM_QUERYENDSESSION()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  cs.style = WS_CLIPCHILDREN | WS_SYSMENU;
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  cs.lpszClass = appnames::kMainWindowClass;
  return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd,
                           CCreateContext* pContext) {
  // Without the add-to-title flag the framework never rewrites the title.
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle & ~FWS_ADDTOTITLE, pParentWnd, pContext))
    return FALSE;

  SetMenu(nullptr);
  if (m_hMenuDefault != nullptr) {
    ::DestroyMenu(m_hMenuDefault);
    m_hMenuDefault = nullptr;
  }

  CString title;
  title.LoadString(IDS_APP_TITLE);
  SetWindowText(title);

  // Only the move command stays: no sizing, no minimise or maximise, no close button.
  CMenu* systemMenu = GetSystemMenu(FALSE);
  if (systemMenu != nullptr) {
    systemMenu->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
    systemMenu->RemoveMenu(SC_SIZE, MF_BYCOMMAND);
    systemMenu->RemoveMenu(SC_MINIMIZE, MF_BYCOMMAND);
    systemMenu->RemoveMenu(SC_MAXIMIZE, MF_BYCOMMAND);
    systemMenu->RemoveMenu(SC_RESTORE, MF_BYCOMMAND);
    // Separators have the id 0. Going from the last position down, a removal does not shift the
    // entries still to be visited.
    for (int position = systemMenu->GetMenuItemCount() - 1; position >= 0; --position) {
      if (systemMenu->GetMenuItemID(position) == 0) systemMenu->RemoveMenu(position, MF_BYPOSITION);
    }
  }

  // The wizard's outer size becomes the client size; border and caption are added without a menu
  // row, as the menu is gone.
  CRect rect;
  m_wndWizard.GetWindowRect(&rect);
  ::AdjustWindowRectEx(&rect, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER);

  CenterWindow();
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CFrameWnd::OnCreate(lpCreateStruct) == -1) return -1;
  if (!m_wndWizard.Create(this)) return -1;
  return 0;
}

// The wizard fills the client area, so TRUE skips painting a background beneath it.
BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CMainFrame::OnQueryEndSession() {
  if (!CFrameWnd::OnQueryEndSession()) return FALSE;
  return m_wndWizard.IsInstallPageActive() ? FALSE : TRUE;
}

void CMainFrame::OnSetFocus(CWnd*) { m_wndWizard.SetFocus(); }
