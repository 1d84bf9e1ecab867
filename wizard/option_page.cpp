/*
 * Shows the proxy settings in one line and lets the user change them in a dialog. The constructor
 * loads the settings, the dialog edits the same object through a pointer, and OnWizardNext writes
 * them out before the wizard moves on.
 */
#include "wizard/option_page.h"

#include "app/mxoveroviv_app.h"
#include "wizard/env_network_dialog.h"
#include "wizard/mxoveroviv_wizard.h"
#include "wizard/page_ids.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(COptionPage, CBasePage)

BEGIN_MESSAGE_MAP(COptionPage, CBasePage)
  ON_BN_CLICKED(IDC_CHANGE_SETTINGS, OnChangeSettings)
END_MESSAGE_MAP()

COptionPage::COptionPage() : m_bStartAfterInstall(0) { m_setting.Load(); }

void COptionPage::DoDataExchange(CDataExchange* pDX) {
  CBasePage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_START_AFTER_INSTALL, m_bStartAfterInstall);
}

BOOL COptionPage::OnInitDialog() {
  CBasePage::OnInitDialog();
  // Hidden rather than removed, because DDX_Check needs the control to exist.
  if (CWnd* box = GetDlgItem(IDC_START_AFTER_INSTALL)) box->ShowWindow(SW_HIDE);
  UpdateProxySummary();
  return TRUE;
}

// Three cases: no proxy, the system's proxy, or an own one shown with host, port and user. The
// password is not part of the line.
void COptionPage::UpdateProxySummary() {
  CString summary;
  if (!m_setting.IsProxyUsed()) {
    summary.LoadString(IDS_PROXY_NONE);
  } else if (m_setting.IsSystemProxy()) {
    summary.LoadString(IDS_PROXY_SYSTEM);
  } else {
    CString host;
    UINT port = 0;
    m_setting.GetProxyServer(host, port);
    summary.Format(IDS_PROXY_OWN, static_cast<LPCSTR>(host), port,
                   static_cast<LPCSTR>(m_setting.GetProxyUser()));
  }
  SetDlgItemText(IDC_PROXY_SUMMARY, summary);
}

void COptionPage::OnChangeSettings() {
  CEnvNetworkDialog dialog(&m_setting, nullptr);
  if (dialog.DoModal() == IDOK) UpdateProxySummary();
}

void COptionPage::OnSetActive() {
  UpdateProxySummary();
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // The button is shared by the pages, so each page that needs its own caption sets it on entry.
  if (CMxOVerovivWizard* wizard = GetWizard()) wizard->SetNextButtonText(IDS_START_CAPTION);
}

void COptionPage::OnKillActive() {}
LRESULT COptionPage::OnWizardBack() { return 0; }

LRESULT COptionPage::OnWizardNext() {
  // If the data exchange fails, -1 keeps the wizard on this page and nothing is saved.
  if (!UpdateData(TRUE)) return -1;
  m_setting.Save();
  GetVerovivApp()->WriteIniInt("Main", "BootInstaller", m_bStartAfterInstall ? 1 : 0);
  return 0;
}

UINT COptionPage::GetTemplateID() { return IDD_OPTION; }

void COptionPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_OPTION;
  subtitle = IDS_SUBTITLE_OPTION;
}
