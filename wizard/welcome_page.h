// The first page: a greeting, Next only.
#pragma once

#include "wizard/base_page.h"

// Listed first by the wizard. Its OnWizardBack also answers 0, but SetActivePage refuses the
// resulting index of -1.
class CWelcomePage : public CBasePage {
  DECLARE_DYNAMIC(CWelcomePage)

 public:
  CWelcomePage();

  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

 protected:
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};
