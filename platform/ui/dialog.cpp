/*
 * Runs template dialogs as objects, modal or modeless. Both kinds are built by CreateDialogWindow,
 * whose WM_INITDIALOG leads to OnInitDialog and loads the fields. DoModal then stays in RunModal
 * until EndDialog marks the window as ended. OnOK saves the fields before it ends the dialog,
 * while OnCancel ends it without saving.
 */
#include "platform/ui/dialog.h"

#include "platform/base/lasterror.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window_calls.h"

using namespace plat::ui;

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_nIDTemplate = nIDTemplate;
  // A null parent keeps the one given to the constructor.
  if (pParentWnd != nullptr) m_pParentWnd = pParentWnd;
  HWND parent = m_pParentWnd == nullptr ? nullptr : m_pParentWnd->m_hWnd;
  return CreateDialogWindow(this, nIDTemplate, parent, false) != nullptr;
}

INT_PTR CDialog::DoModal() {
  HWND parent = m_pParentWnd == nullptr ? nullptr : m_pParentWnd->m_hWnd;
  HWND owner = ModalOwner(parent);
  bool disabled = false;
  // An owner that is already disabled is left alone and not enabled afterwards, because whoever
  // disabled it, such as an outer modal dialog, still needs it so.
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    disabled = true;
  }
  HWND hwnd = CreateDialogWindow(this, m_nIDTemplate, owner, true);
  if (hwnd == nullptr) {
    // RunModal normally enables the owner again; without a window it never runs, so that is done
    // here.
    if (disabled) ::EnableWindow(owner, TRUE);
    return -1;
  }
  return RunModal(hwnd, disabled ? owner : nullptr, -1);
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Answered before the message map is searched, so a map entry for WM_INITDIALOG in a derived
  // class is not reached; override OnInitDialog instead.
  if (message == WM_INITDIALOG) {
    BOOL r = OnInitDialog();
    if (pResult != nullptr) *pResult = r;
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void CDialog::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (pWndCtrl != nullptr) ::SetFocus(pWndCtrl->m_hWnd);
}

void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID, 0); }

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID, 0, 0)); }

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (Find(dialog) == nullptr || rect == nullptr) return FALSE;
  rect->left = DialogX(rect->left);
  rect->right = DialogX(rect->right);
  rect->top = DialogY(rect->top);
  rect->bottom = DialogY(rect->bottom);
  return TRUE;
}

// Does not destroy the window. A modal dialog is marked and its loop does the rest; a modeless one
// is merely hidden, and its owner must destroy it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  Window* w = Find(dialog);
  if (w == nullptr) return FALSE;
  if (w->modal) {
    // The first result stands: a second call, such as a cancel after OK, changes nothing.
    if (!w->modalEnded) {
      w->modalEnded = true;
      w->modalResult = static_cast<int>(result);
      w->endedBy = InputSource();
      // Wakes the modal loop, which may be waiting for a message.
      ::PostMessageA(dialog, WM_NULL, 0, 0);
    }
  } else {
    ::ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}
