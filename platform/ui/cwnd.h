// CWnd: the framework's window object over a handle of the window model.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/ui/constants.h"
#include "platform/ui/message_map.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/wndclass.h"

class CDC;
class CFont;
class CMenu;
class CDataExchange;
struct CCreateContext;

// Carries the creation parameters of a window; CreateDialogWindow fills one and passes its address
// as the lParam of WM_CREATE. The geometry fields run cy, cx, y, x, so set them by name: a
// positional initialiser in the usual x, y, width, height order would mix them up.
struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
using CREATESTRUCT = CREATESTRUCTA;
using LPCREATESTRUCT = CREATESTRUCTA*;
using LPCREATESTRUCTA = CREATESTRUCTA*;

// Ties a C++ object to one window handle. Dispatch looks for the object bound to a window first
// and hands it the message through AfxCallWndProc, so a derived class sees a message before the
// built-in behaviour does. Copying is deleted because two objects would then hold the same handle.
class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  // Null while the object has no window. DDX_Control relies on this to bind a control once and to
  // leave it alone on later exchanges.
  HWND m_hWnd = nullptr;

  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Lets a CWnd stand where a handle is expected. It reads the member, so a CWnd pointer must be
  // tested for null before it is dereferenced for this conversion.
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // A wrapper for any handle: the bound object, else a temporary one that lives as long as the
  // window (null for a null handle).
  static CWnd* FromHandle(HWND hwnd);
  // Unlike FromHandle, makes no temporary wrapper. AfxWndProc takes a null result to mean that no
  // object is bound, and runs the default procedure instead.
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Takes over a window that already exists, such as a control made from a dialog template. The
  // result must be checked: DDX_Control treats FALSE as fatal.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
  virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                        LPVOID lpParam = nullptr);
  BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  virtual BOOL DestroyWindow();

  // Message handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // TRUE means the message was handled and the answer is in *pResult. An override should pass on
  // what it does not handle, as CDialog does for everything except WM_INITDIALOG, and should
  // accept a null pResult.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // The low word of wParam is the command or control id and the high word the notification code;
  // lParam is the control's handle. A dialog's close request arrives here as IDCANCEL with
  // BN_CLICKED.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // An override must not send the same message back to its own window to get the default: Dispatch
  // would pick this object again and the calls would recurse.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PostNcDestroy();
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Overrides list their DDX_ and DDV_ calls here, and the same list serves both directions. Put
  // each DDV_ call directly after the DDX_ call of its field, since a failure gives the focus to
  // the control prepared last.
  virtual void DoDataExchange(CDataExchange* pDX);
  // TRUE moves the fields into the members, FALSE the members into the fields. CDialog loads with
  // FALSE in OnInitDialog and saves with TRUE in OnOK, where a FALSE result keeps the dialog open.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  LRESULT Default();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Queues the message and returns at once, so the result tells whether it was queued and not what
  // the handler answered. Pointers in the parameters must stay valid until the message is handled.
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE,
                                BOOL bOnlyPerm = FALSE);

  // State.
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  void SetWindowText(LPCSTR lpszString);
  int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const;
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

  // Geometry.
  void GetWindowRect(LPRECT lpRect) const;
  void GetClientRect(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ScreenToClient(LPRECT lpRect) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void ClientToScreen(LPRECT lpRect) const;
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  void CenterWindow(CWnd* pAlternateOwner = nullptr);

  // Relations.
  CWnd* GetParent() const;
  CWnd* GetOwner() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const;
  BOOL IsChild(const CWnd* pWnd) const;
  CWnd* GetLastActivePopup() const;

  // Focus and activation.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL SetForegroundWindow();
  static CWnd* GetForegroundWindow();
  static CWnd* GetActiveWindow();

  // Dialog items.
  void SetDlgItemText(int nID, LPCSTR lpszString);
  int GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const;
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
  void CheckDlgButton(int nIDButton, UINT nCheck);
  UINT IsDlgButtonChecked(int nIDButton) const;
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

  // Fonts, icons, menus.
  CFont* GetFont() const;
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  CMenu* GetSystemMenu(BOOL bRevert) const;
  BOOL SetMenu(CMenu* pMenu);
  CMenu* GetMenu() const;

  // Timers.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
  BOOL KillTimer(UINT_PTR nIDEvent);

  // Drawing: nothing until a drawing presenter paints.
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();
  void RedrawWindow();

  int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

 protected:
  // Default handlers of the map entries: each runs the default procedure.
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnDestroy();
  void OnTimer(UINT_PTR nIDEvent);
  BOOL OnEraseBkgnd(CDC* pDC);
  // The default answer is the button-face brush for every control colour message, edits and list
  // boxes included.
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  // The default answer is TRUE, so a window that wants to hold up the end of the session must
  // override this through its message map.
  BOOL OnQueryEndSession();
  void OnSetFocus(CWnd* pOldWnd);
  void OnKillFocus(CWnd* pNewWnd);
  // The default destroys a plain window, but for a template dialog it posts an IDCANCEL command
  // instead, so that OnCancel decides.
  void OnClose();

  DECLARE_MESSAGE_MAP()

  friend LRESULT AfxCallWndProc(CWnd*, HWND, UINT, WPARAM, LPARAM);
};

// Runs the object's WindowProc with the current message kept for Default(); an exception escaping a
// handler is a fatal layer error.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The message being handled on this thread (Default() answers its default).
const MSG* AfxGetCurrentMessage();
