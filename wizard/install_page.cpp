#include "wizard/install_page.h"

#include "wizard/install_ids.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CInstallPage, CBasePage)

BEGIN_MESSAGE_MAP(CInstallPage, CBasePage)
END_MESSAGE_MAP()

CInstallPage::CInstallPage()
    : m_nNextPage(0), m_dwResultKind(0), m_nResultCode(0), m_nResultDetail(0),
      m_bCancelRequested(FALSE) {}

CInstallPage::~CInstallPage() = default;

void CInstallPage::OnSetActive() {
  SetWizardButtons(WIZB_DISABLECANCEL);
  PostMessage(WM_INSTALL_START, 0, 0);
}

void CInstallPage::OnKillActive() {}
LRESULT CInstallPage::OnWizardNext() { return m_nNextPage; }
UINT CInstallPage::GetTemplateID() { return IDD_INSTALL; }

void CInstallPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_INSTALL;
  subtitle = IDS_SUBTITLE_INSTALL;
}

void CInstallPage::ConfirmCancel() {
  if (m_bCancelRequested) return;
  if (AfxMessageBox(IDS_CONFIRM_STOP_INSTALL, MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
    m_bCancelRequested = TRUE;
}

void CInstallPage::GetInstallError(LONG& kind, LONG& code, LONG& detail) const {
  kind = static_cast<LONG>(m_dwResultKind);
  code = m_nResultCode;
  detail = m_nResultDetail;
}
