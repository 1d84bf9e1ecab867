/*
 * Supplies the greeting page, which holds no data and answers 0 so that Next leads to the
 * following page.
 */
#include "wizard/welcome_page.h"

#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CWelcomePage, CBasePage)

BEGIN_MESSAGE_MAP(CWelcomePage, CBasePage)
END_MESSAGE_MAP()

CWelcomePage::CWelcomePage() = default;

BOOL CWelcomePage::OnInitDialog() {
  CBasePage::OnInitDialog();
  return TRUE;
}

// Leaving out PSWIZB_BACK disables Back, as no page comes before this one.
void CWelcomePage::OnSetActive() { SetWizardButtons(PSWIZB_NEXT); }
void CWelcomePage::OnKillActive() {}
LRESULT CWelcomePage::OnWizardBack() { return 0; }
LRESULT CWelcomePage::OnWizardNext() { return 0; }
UINT CWelcomePage::GetTemplateID() { return IDD_WELCOME; }

void CWelcomePage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_WELCOME;
  subtitle = IDS_SUBTITLE_WELCOME;
}
