// The last pages: portal page after a success, start page when the game starts after the
// install, error page after a failure, and the path page (not created by the wizard).
#pragma once

#include "wizard/base_page.h"

class CFinishPageBase : public CBasePage {
  DECLARE_DYNAMIC(CFinishPageBase)

 public:
  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardBack() override;

 protected:
  CFinishPageBase() = default;
  DECLARE_MESSAGE_MAP()
};

class CFinishWexoGamePage : public CFinishPageBase {
  DECLARE_DYNAMIC(CFinishWexoGamePage)

 public:
  CFinishWexoGamePage();
  BOOL OnWizardFinish() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

  static BOOL OpenPortal(LPCSTR address);

 protected:
  BOOL OnInitDialog() override;
};

class CFinishBootPage : public CFinishPageBase {
  DECLARE_DYNAMIC(CFinishBootPage)

 public:
  CFinishBootPage();
  BOOL OnWizardFinish() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

  static BOOL LaunchGame(LPCSTR arguments);
};

class CFinishErrorPage : public CFinishPageBase {
  DECLARE_DYNAMIC(CFinishErrorPage)

 public:
  CFinishErrorPage();
  void OnSetActive() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;
};

class CFinishPage : public CFinishPageBase {
  DECLARE_DYNAMIC(CFinishPage)

 public:
  CFinishPage();
  void OnSetActive() override;
  BOOL OnWizardFinish() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

 protected:
  BOOL OnInitDialog() override;
};
