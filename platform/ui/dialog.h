// CDialog: modeless and modal dialogs from templates.
#pragma once

#include "platform/ui/cwnd.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Hides the Create of CWnd, which has other parameters, for calls through a CDialog.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  virtual INT_PTR DoModal();  // -1 when it cannot be created
  void EndDialog(int nResult);
  virtual BOOL OnInitDialog();
  void MapDialogRect(LPRECT lpRect) const;
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void SetDefID(UINT nID);
  DWORD GetDefID() const;

  UINT m_nIDHelp = 0;

 protected:
  virtual void OnOK();
  virtual void OnCancel();
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  UINT m_nIDTemplate;
  // Not owned. It is read when the window is created, so the parent object must live at least
  // until Create or DoModal is called.
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()
};
