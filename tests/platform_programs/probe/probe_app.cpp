// The probe: an application object, a main frame holding a button row, a modal port dialog, and
// the single-instance start-up of the installer in small. PROBE_INIT=fail makes start-up fail with
// its message; PROBE_EXIT=N makes ExitInstance answer N.
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/framework.h"
#include "probe/probe_ids.h"

namespace {

// Starts as a single instance and shows a frame filled by a child dialog whose buttons set off a
// question, a modal dialog, an escaping exception or a window call from another thread.
// InitInstance gives way to a running copy first, then creates the mutex, registers the window
// class and loads the frame, whose creation in turn creates the row. Yes to the question and
// Cancel both post ID_APP_EXIT to the main window, so their handler returns before the command is
// handled.
class CPortDialog : public CDialog {
 public:
  CPortDialog() : CDialog(probe::kPortDialog, nullptr) {}
  UINT m_port = 80;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, probe::kPortField, m_port);
    // Must follow the DDX_Text for the same field, which has just filled m_port on the way in; 0
    // or 70000 is then refused.
    DDV_MinMaxUInt(pDX, m_port, 1, 65535);
  }
};

class CRow : public CDialog {
 public:
  CRow() : CDialog(probe::kRowDialog, nullptr) {}

 protected:
  void OnAsk() {
    if (AfxMessageBox(probe::kQuitQuestion, MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
      AfxGetMainWnd()->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
  }
  void OnPort() {
    CPortDialog dialog;
    dialog.DoModal();
  }
  void OnThrow() { AfxThrowUserException(); }
  void OnWrongThread() {
    HWND main = AfxGetMainWnd()->m_hWnd;
    std::thread([main] { ::ShowWindow(main, SW_HIDE); }).join();
  }
  void OnCancel() override { AfxGetMainWnd()->PostMessage(WM_COMMAND, ID_APP_EXIT, 0); }
  // The base version would end the dialog and hide the row, so Enter must not reach it.
  void OnOK() override {}

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRow, CDialog)
  ON_BN_CLICKED(probe::kAsk, OnAsk)
  ON_BN_CLICKED(probe::kPort, OnPort)
  ON_BN_CLICKED(probe::kThrow, OnThrow)
  ON_BN_CLICKED(probe::kWrongThread, OnWrongThread)
END_MESSAGE_MAP()

class CProbeFrame : public CFrameWnd {
 public:
  BOOL LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) override {
    if (!CFrameWnd::LoadFrame(id, style, parent, context)) return FALSE;
    SetWindowText("Probe");
    CRect rect;
    // The row already exists, as OnCreate made it during the base call. Its window rectangle is
    // taken as the wanted client area and grown by the frame's borders; only the resulting size is
    // used.
    m_row.GetWindowRect(&rect);
    ::AdjustWindowRectEx(&rect, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    return TRUE;
  }

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // Replaces the whole style, so the WS_OVERLAPPEDWINDOW that InitInstance passes to LoadFrame
    // does not survive.
    cs.style = WS_CLIPCHILDREN | WS_SYSMENU;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.lpszClass = probe::kWindowClass;
    return TRUE;
  }
  int OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    // Answering -1 makes the frame's creation fail, and LoadFrame with it.
    return m_row.Create(probe::kRowDialog, this) ? 0 : -1;
  }
  void OnSetFocus(CWnd*) { m_row.SetFocus(); }

  CRow m_row;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_WM_SETFOCUS()
END_MESSAGE_MAP()

// Another copy runs: bring its window (or the box it shows) to the front, restored.
bool ActivatePreviousInstance() {
  HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, probe::kMutexName);
  if (mutex == nullptr) return false;
  // The other copy can hold the mutex while it has no frame, for example during its start-up
  // failure box; the answer is still true and this copy ends.
  if (HWND found = FindWindowA(probe::kWindowClass, nullptr)) {
    HWND popup = GetLastActivePopup(found);
    if (IsIconic(found)) ShowWindow(found, SW_RESTORE);
    SetForegroundWindow(popup);
  }
  CloseHandle(mutex);
  return true;
}

class CProbeApp : public CWinApp {
 public:
  ~CProbeApp() override {
    if (m_mutex != nullptr) CloseHandle(m_mutex);
  }

  BOOL InitInstance() override {
    // Has to come before CreateMutexA, or the program would find its own mutex and quit.
    if (ActivatePreviousInstance()) return FALSE;
    m_mutex = CreateMutexA(nullptr, FALSE, probe::kMutexName);
    const char* init = std::getenv("PROBE_INIT");
    if (init != nullptr && std::string(init) == "fail") {
      AfxMessageBox(probe::kStartupFailed, MB_ICONEXCLAMATION);
      return FALSE;
    }
    WNDCLASSEXA wc{};
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = probe::kWindowClass;
    if (RegisterClassExA(&wc) == 0) return FALSE;
    auto* frame = new CProbeFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(128, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) {
      // Leaves the application without a pointer to a frame that failed to load.
      m_pMainWnd = nullptr;
      return FALSE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
  }

  int ExitInstance() override {
    int status = CWinApp::ExitInstance();
    // Replaces whatever status the base class gave; text that is no number counts as 0.
    if (const char* exit = std::getenv("PROBE_EXIT")) status = std::atoi(exit);
    return status;
  }

 private:
  HANDLE m_mutex = nullptr;
};

CProbeApp theApp;

}  // namespace
