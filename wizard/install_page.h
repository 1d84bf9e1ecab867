// The install page: runs one whole install from the user-interface thread.
#pragma once

#include "wizard/base_page.h"

class CInstallPage : public CBasePage {
  DECLARE_DYNAMIC(CInstallPage)

 public:
  CInstallPage();
  ~CInstallPage() override;

  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardNext() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

  void ConfirmCancel();
  BOOL IsCancelRequested() const { return m_bCancelRequested; }
  void GetInstallError(LONG& kind, LONG& code, LONG& detail) const;
  const CString& GetImageName() const { return m_strImageName; }

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  UINT m_nNextPage;
  DWORD m_dwResultKind;
  LONG m_nResultCode;
  LONG m_nResultDetail;
  BOOL m_bCancelRequested;
  CString m_strImageName;
};
