// The install-type page: only the files needed early in the game, or all files.
#pragma once

#include "wizard/base_page.h"

class CSelectInstallPage : public CBasePage {
  DECLARE_DYNAMIC(CSelectInstallPage)

 public:
  CSelectInstallPage();

  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

 protected:
  BOOL OnInitDialog() override;
  void OnSelectType(UINT id);
  DECLARE_MESSAGE_MAP()
};
