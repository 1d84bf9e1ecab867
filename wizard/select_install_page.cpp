/*
 * Lets the user choose which set of files to install. The choice is held by the application
 * object, not the page: OnInitDialog reads it to mark a radio button, and each click writes it
 * back at once, so Next has nothing to save.
 */
#include "wizard/select_install_page.h"

#include "app/mxoveroviv_app.h"
#include "wizard/mxoveroviv_wizard.h"
#include "wizard/page_ids.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CSelectInstallPage, CBasePage)

BEGIN_MESSAGE_MAP(CSelectInstallPage, CBasePage)
  ON_COMMAND_RANGE(IDC_SELECT_EARLY_FILES, IDC_SELECT_ALL_FILES, OnSelectType)
END_MESSAGE_MAP()

CSelectInstallPage::CSelectInstallPage() = default;

BOOL CSelectInstallPage::OnInitDialog() {
  CBasePage::OnInitDialog();
  const int checked =
      GetVerovivApp()->IsAllFilesSelected() ? IDC_SELECT_ALL_FILES : IDC_SELECT_EARLY_FILES;
  // BM_SETCHECK sends no click notification, so OnSelectType does not run here.
  if (CWnd* radio = GetDlgItem(checked)) radio->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
  return TRUE;
}

// Serves the whole id range of the message map; an id other than IDC_SELECT_ALL_FILES selects the
// early files.
void CSelectInstallPage::OnSelectType(UINT id) {
  if (id == IDC_SELECT_ALL_FILES)
    GetVerovivApp()->SelectAllFiles();
  else
    GetVerovivApp()->SelectEarlyFiles();
}

void CSelectInstallPage::OnSetActive() {
  SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  // Needed after Back from the options page, which put its start caption on the same button.
  if (CMxOVerovivWizard* wizard = GetWizard()) wizard->SetNextButtonText(IDS_NEXT_CAPTION);
}

void CSelectInstallPage::OnKillActive() {}
LRESULT CSelectInstallPage::OnWizardBack() { return 0; }
LRESULT CSelectInstallPage::OnWizardNext() { return 0; }
UINT CSelectInstallPage::GetTemplateID() { return IDD_SELECT_INSTALL; }

void CSelectInstallPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_SELECT_INSTALL;
  subtitle = IDS_SUBTITLE_SELECT_INSTALL;
}
