/*
 * Creates frame windows on a shared window class and ties their life to the C++ object. LoadFrame
 * reads title and icon by one resource id, and creation then passes through PreCreateWindow, which
 * supplies the class. Commands go to the frame first and to the application second. Closing
 * destroys the window, and the end of that destruction deletes the object.
 */
#include "platform/ui/frame.h"

#include "platform/res/resources.h"
#include "platform/ui/winapp.h"

namespace {
constexpr const char kFrameClass[] = "AfxFrameOrView";

void RegisterFrameClass() {
  WNDCLASSEXA existing{};
  // Registered by the first frame that needs it; later frames find it here.
  if (GetClassInfoExA(AfxGetInstanceHandle(), kFrameClass, &existing)) return;
  WNDCLASSEXA wc{};
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kFrameClass;
  RegisterClassExA(&wc);
}
}  // namespace

IMPLEMENT_DYNAMIC(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_QUERYENDSESSION()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (cs.lpszClass == nullptr) {
    RegisterFrameClass();
    cs.lpszClass = kFrameClass;
  }
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext*) {
  CString title;
  if (const char* text = plat::res::FindString(nIDResource)) {
    title = text;
    int newline = title.Find('\n');
    // Only the part before the first line break is the title: "Main\nDoc" gives "Main".
    if (newline >= 0) title = title.Left(newline);
  }
  HICON icon = AfxGetApp() != nullptr ? AfxGetApp()->LoadIcon(nIDResource) : nullptr;
  // Menus are not among the resources: a frame has no default menu.
  m_hMenuDefault = nullptr;
  // The null class name makes PreCreateWindow fill in the frame class.
  if (!CreateEx(0, nullptr, title, dwDefaultStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                pParentWnd == nullptr ? nullptr : pParentWnd->m_hWnd, m_hMenuDefault, nullptr))
    return FALSE;
  // Icons need a live window, so they are set after creation, as the big and then the small one.
  if (icon != nullptr) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The object must come from new, and nothing may touch it after this call.
void CFrameWnd::PostNcDestroy() { delete this; }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) { return CWnd::OnCreate(lpCreateStruct); }
BOOL CFrameWnd::OnQueryEndSession() { return CWnd::OnQueryEndSession(); }
// Destroys the window without asking; the frame object is deleted on the way.
void CFrameWnd::OnClose() { DestroyWindow(); }
