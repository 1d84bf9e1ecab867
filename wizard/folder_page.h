// The folder page: the folder of the install image ("InstallPath"). The wizard never shows it;
// its path stands in for the game folder when the registry has none.
#pragma once

#include "wizard/base_page.h"

class CFolderPage : public CBasePage {
  DECLARE_DYNAMIC(CFolderPage)

 public:
  CFolderPage();

  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

  const CString& GetPath() const { return m_strPath; }

  void UpdateWizardButtons();
  static UINT GetDriveKind(LPCSTR path);
  static int CALLBACK BrowseCallbackProc(HWND browser, UINT message, LPARAM parameter, LPARAM data);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  // Makes every missing folder of the path, asking once; false when the page must stay.
  bool CreateMissingFolders();

 private:
  CString m_strPath;
};
