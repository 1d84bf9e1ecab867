// The wizard: a child dialog holding every page, the header pane and the button row, moving from
// page to page by asking the current page.
#pragma once

#include "wizard/base_page.h"
#include "wizard/finish_pages.h"
#include "wizard/folder_page.h"
#include "wizard/frame_pane.h"
#include "wizard/install_page.h"
#include "wizard/option_page.h"
#include "wizard/select_install_page.h"
#include "wizard/welcome_page.h"

class CBinaryDownloadSetting;

// The pages are plain members, so pointers and references handed out by the getters are valid only
// as long as the wizard lives.
class CMxOVerovivWizard : public CDialog {
  DECLARE_DYNAMIC(CMxOVerovivWizard)

 public:
  CMxOVerovivWizard();
  ~CMxOVerovivWizard() override;

  BOOL Create(CWnd* pParent);
  BOOL IsInstallPageActive();
  BOOL IsFinishPageActive();
  // Takes a position in m_pages, not a template id.
  BOOL SetActivePage(int index);
  // Takes the PSWIZB_ flags plus WIZB_DISABLECANCEL. A flag left out disables its button, so pass
  // the full set each time.
  void SetWizardButtons(DWORD flags);
  void SetNextButtonText(LPCSTR text);
  void SetNextButtonText(UINT stringId);
  BOOL GetInstallFolders(CString& gameFolder, CString& downloadFolder);
  CBinaryDownloadSetting* GetDownloadSetting();
  BOOL IsStartAfterInstall();
  void GetInstallError(LONG& kind, LONG& code, LONG& detail);
  void GetImagePath(CString& path);

  virtual void OnBack();
  virtual void OnNext();
  virtual void OnFinish();

  // Null until OnInitDialog has activated the first page.
  CBasePage* GetCurrentPage() const { return m_pCurrentPage; }
  CInstallPage& GetInstallPage() { return m_installPage; }
  CFramePane& GetFramePane() { return m_framePane; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  // The message map needs fixed handlers; these forward to the virtual methods, so an override in
  // a derived class also receives the clicks.
  void OnBackClicked() { OnBack(); }
  void OnNextClicked() { OnNext(); }
  void OnFinishClicked() { OnFinish(); }

  DECLARE_MESSAGE_MAP()

 private:
  void MoveBy(int step, LRESULT answer);
  int FindPageIndex(CBasePage* page) const;
  void PostExitCommand();

  CWelcomePage m_welcomePage;
  CFolderPage m_folderPage;
  CSelectInstallPage m_selectInstallPage;
  COptionPage m_optionPage;
  CInstallPage m_installPage;
  CFinishWexoGamePage m_finishWexoGamePage;
  CFinishBootPage m_finishBootPage;
  CFinishErrorPage m_finishErrorPage;
  // Points to one of the page members above; never delete it.
  CBasePage* m_pCurrentPage;
  // Addresses of the page members in navigation order; filled once, in the constructor.
  CArray<CBasePage*, CBasePage* const&> m_pages;
  CFramePane m_framePane;
};
