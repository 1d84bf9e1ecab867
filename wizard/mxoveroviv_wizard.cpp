/*
 * Runs the wizard window: it creates the pages, lays them out under the header pane and moves
 * between them. OnCreate builds the page windows, then OnInitDialog measures them, enlarges the
 * dialog and activates page 0. A button click asks the current page for an answer, which MoveBy
 * turns into a call of SetActivePage, where m_pCurrentPage changes. Leaving the program goes
 * through PostExitCommand, except that the install page handles Cancel itself. The remaining
 * methods pass on settings and results held by the pages.
 */
#include "wizard/mxoveroviv_wizard.h"

#include "app/binary_download_setting.h"
#include "app/mxoveroviv_app.h"
#include "util/path_text.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CMxOVerovivWizard, CDialog)

BEGIN_MESSAGE_MAP(CMxOVerovivWizard, CDialog)
  ON_WM_CREATE()
  ON_BN_CLICKED(IDC_WIZ_BACK, OnBackClicked)
  ON_BN_CLICKED(IDC_WIZ_NEXT, OnNextClicked)
  ON_BN_CLICKED(IDC_WIZ_FINISH, OnFinishClicked)
END_MESSAGE_MAP()

CMxOVerovivWizard::CMxOVerovivWizard() : CDialog(IDD_WIZARD, nullptr), m_pCurrentPage(nullptr) {
  // The order here is the Back and Next order, and index 0 is shown first. The array holds
  // addresses of members and owns nothing. m_folderPage is not listed, so this class neither
  // creates its window nor can move to it; only its path is read.
  m_pages.Add(&m_welcomePage);
  m_pages.Add(&m_selectInstallPage);
  m_pages.Add(&m_optionPage);
  m_pages.Add(&m_installPage);
  m_pages.Add(&m_finishWexoGamePage);
  m_pages.Add(&m_finishBootPage);
  m_pages.Add(&m_finishErrorPage);
}

CMxOVerovivWizard::~CMxOVerovivWizard() = default;

BOOL CMxOVerovivWizard::Create(CWnd* pParent) { return CDialog::Create(IDD_WIZARD, pParent); }

void CMxOVerovivWizard::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

// WM_CREATE arrives before WM_INITDIALOG, so the page windows exist when OnInitDialog measures
// them. Returning -1 makes the creation of the whole wizard fail.
int CMxOVerovivWizard::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CDialog::OnCreate(lpCreateStruct) == -1) return -1;
  for (int i = 0; i < m_pages.GetSize(); ++i) {
    if (!m_pages[i]->Create(this)) return -1;
  }
  if (!m_framePane.Create(this)) return -1;
  return 0;
}

BOOL CMxOVerovivWizard::OnInitDialog() {
  CDialog::OnInitDialog();

  // Collects the widest and the tallest page, so that each page fits without resizing the dialog
  // later.
  int width = 0;
  int height = 0;
  for (int i = 0; i < m_pages.GetSize(); ++i) {
    CBasePage* page = m_pages[i];
    page->ModifyStyle(WS_CAPTION, 0);
    CRect rect;
    page->GetWindowRect(&rect);
    if (rect.Width() > width) width = rect.Width();
    if (rect.Height() > height) height = rect.Height();
  }

  CRect paneRect;
  m_framePane.GetWindowRect(&paneRect);
  if (paneRect.Width() > width) width = paneRect.Width();
  height += paneRect.Height();

  // The template's own client area stays as the button row below the pages. With a tallest page of
  // 300, a pane of 60 and an old client height of 40, height is 360 and the new client height 400.
  CRect oldClient;
  GetClientRect(&oldClient);
  CRect client(0, 0, oldClient.Width() > width ? oldClient.Width() : width,
               oldClient.Height() + height);

  m_framePane.SetWindowPos(nullptr, 0, 0, client.Width(), paneRect.Height(),
                           SWP_NOZORDER | SWP_SHOWWINDOW);

  for (int i = 0; i < m_pages.GetSize(); ++i) {
    CBasePage* page = m_pages[i];
    CRect rect;
    page->GetWindowRect(&rect);
    // Each page is centred across the width and starts right below the pane.
    page->SetWindowPos(nullptr, (client.Width() - rect.Width()) / 2, paneRect.Height(), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER);
  }

  SetActivePage(0);

  // Buttons move right by the added width and down by the added height, which keeps their distance
  // from the right and bottom edges.
  const int dx = client.Width() - oldClient.Width();
  for (int id : {IDC_WIZ_BACK, IDC_WIZ_NEXT, IDC_WIZ_FINISH, IDCANCEL}) {
    CWnd* button = GetDlgItem(id);
    if (button == nullptr) continue;
    CRect rect;
    button->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, while SetWindowPos expects a child's position in
    // client coordinates.
    ScreenToClient(&rect);
    button->SetWindowPos(nullptr, rect.left + dx, rect.top + height, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
  }

  ::AdjustWindowRectEx(&client, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, client.Width(), client.Height(), SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

// An index out of range returns FALSE and leaves the current page as it is. Activating the current
// page again skips the hiding but still runs OnSetActive.
BOOL CMxOVerovivWizard::SetActivePage(int index) {
  if (index < 0 || index >= m_pages.GetSize()) return FALSE;
  CBasePage* page = m_pages[index];
  if (m_pCurrentPage != nullptr && m_pCurrentPage != page) {
    m_pCurrentPage->ShowWindow(SW_HIDE);
    m_pCurrentPage->OnKillActive();
  }
  page->OnSetActive();
  page->ShowWindow(SW_SHOW);

  UINT titleId = 0;
  UINT subtitleId = 0;
  page->GetTitleIDs(titleId, subtitleId);
  CString title;
  CString subtitle;
  if (titleId != 0) title.LoadString(titleId);
  if (subtitleId != 0) subtitle.LoadString(subtitleId);
  m_framePane.SetTitles(title, subtitle);

  // Set last: during the new page's OnSetActive, m_pCurrentPage and the Is...Active tests still
  // refer to the old page.
  m_pCurrentPage = page;
  return TRUE;
}

int CMxOVerovivWizard::FindPageIndex(CBasePage* page) const {
  for (int i = 0; i < m_pages.GetSize(); ++i) {
    if (m_pages[i] == page) return i;
  }
  return -1;
}

// The page's answer decides: -1 stays, 0 goes to the neighbour given by step, and another value is
// the template id of the page to show. An id that no listed page has changes nothing.
void CMxOVerovivWizard::MoveBy(int step, LRESULT answer) {
  if (answer == -1) return;
  if (answer == 0) {
    int index = FindPageIndex(m_pCurrentPage);
    // Stepping off either end is refused by SetActivePage: Back on page 0 asks for index -1.
    if (index >= 0) SetActivePage(index + step);
    return;
  }
  for (int i = 0; i < m_pages.GetSize(); ++i) {
    if (static_cast<LRESULT>(m_pages[i]->GetTemplateID()) == answer) {
      SetActivePage(i);
      return;
    }
  }
}

void CMxOVerovivWizard::OnBack() {
  if (m_pCurrentPage != nullptr) MoveBy(-1, m_pCurrentPage->OnWizardBack());
}

void CMxOVerovivWizard::OnNext() {
  if (m_pCurrentPage != nullptr) MoveBy(+1, m_pCurrentPage->OnWizardNext());
}

void CMxOVerovivWizard::OnFinish() {
  if (m_pCurrentPage != nullptr && m_pCurrentPage->OnWizardFinish()) PostExitCommand();
}

// Empty so that Enter does not close the dialog, as CDialog::OnOK would.
void CMxOVerovivWizard::OnOK() {}

void CMxOVerovivWizard::OnCancel() {
  if (IsInstallPageActive()) {
    m_installPage.ConfirmCancel();
    return;
  }
  // On a finish page Cancel and Escape do nothing; the way out is Finish.
  if (IsFinishPageActive()) return;
  if (AfxMessageBox(IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) PostExitCommand();
}

// Posted, not sent, so the running handler returns before the exit command is processed.
void CMxOVerovivWizard::PostExitCommand() {
  if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_APP_EXIT, 0);
}

BOOL CMxOVerovivWizard::IsInstallPageActive() { return m_pCurrentPage == &m_installPage; }

BOOL CMxOVerovivWizard::IsFinishPageActive() {
  return m_pCurrentPage == &m_finishWexoGamePage || m_pCurrentPage == &m_finishBootPage ||
         m_pCurrentPage == &m_finishErrorPage;
}

void CMxOVerovivWizard::SetWizardButtons(DWORD flags) {
  CWnd* back = GetDlgItem(IDC_WIZ_BACK);
  CWnd* next = GetDlgItem(IDC_WIZ_NEXT);
  CWnd* finish = GetDlgItem(IDC_WIZ_FINISH);
  CWnd* cancel = GetDlgItem(IDCANCEL);
  if (back != nullptr) back->EnableWindow((flags & PSWIZB_BACK) != 0);
  // Finish takes the place of Next for either finish flag. PSWIZB_DISABLEDFINISH alone shows it
  // greyed and leaves Cancel enabled; PSWIZB_FINISH enables it and disables Cancel.
  const bool finishShown = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  if (next != nullptr) {
    next->ShowWindow(finishShown ? SW_HIDE : SW_SHOW);
    next->EnableWindow(!finishShown && (flags & PSWIZB_NEXT) != 0);
  }
  if (finish != nullptr) {
    finish->ShowWindow(finishShown ? SW_SHOW : SW_HIDE);
    finish->EnableWindow(finishShown && (flags & PSWIZB_FINISH) != 0);
  }
  if (cancel != nullptr) {
    const bool disabled = (flags & PSWIZB_FINISH) != 0 || (flags & WIZB_DISABLECANCEL) != 0;
    cancel->EnableWindow(!disabled);
  }
}

void CMxOVerovivWizard::SetNextButtonText(LPCSTR text) { SetDlgItemText(IDC_WIZ_NEXT, text); }

void CMxOVerovivWizard::SetNextButtonText(UINT stringId) {
  CString text;
  text.LoadString(stringId);
  SetNextButtonText(text);
}

// The folder page's path is the fallback when the application has no game folder. The return value
// reports on the download folder only.
BOOL CMxOVerovivWizard::GetInstallFolders(CString& gameFolder, CString& downloadFolder) {
  if (!GetVerovivApp()->GetGameFolder(gameFolder)) gameFolder = m_folderPage.GetPath();
  return m_optionPage.GetDownloadSetting()->GetDownloadPath(downloadFolder);
}

CBinaryDownloadSetting* CMxOVerovivWizard::GetDownloadSetting() {
  return m_optionPage.GetDownloadSetting();
}

BOOL CMxOVerovivWizard::IsStartAfterInstall() { return m_optionPage.IsStartAfterInstall(); }

void CMxOVerovivWizard::GetInstallError(LONG& kind, LONG& code, LONG& detail) {
  m_installPage.GetInstallError(kind, code, detail);
}

void CMxOVerovivWizard::GetImagePath(CString& path) {
  // Reads the folder page directly, without asking the application first as GetInstallFolders
  // does.
  path = m_folderPage.GetPath();
  AppendTrailingBackslash(path);
  path += m_installPage.GetImageName();
}
