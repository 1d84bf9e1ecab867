// The base of every wizard page and of the header pane: the page protocol.
#pragma once

#include "platform/framework.h"

class CMxOVerovivWizard;

class CBasePage : public CDialog {
  DECLARE_DYNAMIC(CBasePage)

 public:
  explicit CBasePage(CWnd* pParent = nullptr);
  ~CBasePage() override;

  // Answers of Back and Next: -1 stays, 0 moves to the neighbour, another value names the
  // template id of the page to show.
  virtual void OnSetActive();
  virtual void OnKillActive();
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  virtual BOOL OnWizardFinish();
  virtual UINT GetTemplateID();
  virtual void GetTitleIDs(UINT& title, UINT& subtitle);

  BOOL Create(CWnd* pParent);
  CMxOVerovivWizard* GetWizard();
  void SetWizardButtons(DWORD flags);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnCancel() override;

  DECLARE_MESSAGE_MAP()
};
