// The options page: the proxy settings of the downloads, saved when the install starts.
#pragma once

#include "app/binary_download_setting.h"
#include "wizard/base_page.h"

class COptionPage : public CBasePage {
  DECLARE_DYNAMIC(COptionPage)

 public:
  COptionPage();

  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

  // Gives out the page's own object: callers see changes before they are saved and must not delete
  // it.
  CBinaryDownloadSetting* GetDownloadSetting() { return &m_setting; }
  // As of the last data exchange, which OnWizardNext performs.
  BOOL IsStartAfterInstall() const { return m_bStartAfterInstall; }
  void UpdateProxySummary();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnChangeSettings();
  DECLARE_MESSAGE_MAP()

 private:
  CBinaryDownloadSetting m_setting;
  // An int, since DDX_Check works on an int reference.
  int m_bStartAfterInstall;
};
