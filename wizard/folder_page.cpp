#include "wizard/folder_page.h"

#include "app/mxoveroviv_app.h"
#include "app/startup_helpers.h"
#include "util/path_text.h"
#include "wizard/page_ids.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CFolderPage, CBasePage)

BEGIN_MESSAGE_MAP(CFolderPage, CBasePage)
END_MESSAGE_MAP()

CFolderPage::CFolderPage() {
  CString fallback;
  GetModuleFolder(fallback);
  AppendTrailingBackslash(fallback);
  fallback += "Installer";
  GetVerovivApp()->ReadIniString(m_strPath, "Main", "InstallPath", fallback);
}

void CFolderPage::DoDataExchange(CDataExchange* pDX) {
  CBasePage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_FOLDER_PATH, m_strPath);
}

BOOL CFolderPage::OnInitDialog() {
  CBasePage::OnInitDialog();
  return TRUE;
}

void CFolderPage::OnSetActive() {}
void CFolderPage::OnKillActive() {}
LRESULT CFolderPage::OnWizardBack() { return 0; }
LRESULT CFolderPage::OnWizardNext() { return 0; }
UINT CFolderPage::GetTemplateID() { return IDD_FOLDER; }

void CFolderPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FOLDER;
  subtitle = IDS_SUBTITLE_FOLDER;
}
