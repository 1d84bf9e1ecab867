#include "wizard/finish_pages.h"

#include "app/cleanup_batch.h"
#include "wizard/page_ids.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CFinishPageBase, CBasePage)
IMPLEMENT_DYNAMIC(CFinishWexoGamePage, CFinishPageBase)
IMPLEMENT_DYNAMIC(CFinishBootPage, CFinishPageBase)
IMPLEMENT_DYNAMIC(CFinishErrorPage, CFinishPageBase)
IMPLEMENT_DYNAMIC(CFinishPage, CFinishPageBase)

BEGIN_MESSAGE_MAP(CFinishPageBase, CBasePage)
END_MESSAGE_MAP()

void CFinishPageBase::OnSetActive() { SetWizardButtons(PSWIZB_FINISH); }
void CFinishPageBase::OnKillActive() {}
LRESULT CFinishPageBase::OnWizardBack() { return -1; }

CFinishWexoGamePage::CFinishWexoGamePage() = default;

BOOL CFinishWexoGamePage::OnInitDialog() {
  CFinishPageBase::OnInitDialog();
  CheckDlgButton(IDC_FINISH_PORTAL, BST_CHECKED);
  return TRUE;
}

BOOL CFinishWexoGamePage::OnWizardFinish() {
  RunCleanupBatch();
  return TRUE;
}

BOOL CFinishWexoGamePage::OpenPortal(LPCSTR) { return TRUE; }

UINT CFinishWexoGamePage::GetTemplateID() { return IDD_FINISH_WEXOGAME; }

void CFinishWexoGamePage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH;
  subtitle = IDS_SUBTITLE_FINISH;
}

CFinishBootPage::CFinishBootPage() = default;

BOOL CFinishBootPage::OnWizardFinish() {
  if (LaunchGame(nullptr)) RunCleanupBatch();
  return TRUE;
}

BOOL CFinishBootPage::LaunchGame(LPCSTR) { return FALSE; }

UINT CFinishBootPage::GetTemplateID() { return IDD_FINISH_BOOT; }

void CFinishBootPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH_BOOT;
  subtitle = IDS_SUBTITLE_FINISH;
}

CFinishErrorPage::CFinishErrorPage() = default;

void CFinishErrorPage::OnSetActive() { SetWizardButtons(PSWIZB_FINISH); }

UINT CFinishErrorPage::GetTemplateID() { return IDD_FINISH_ERROR; }

void CFinishErrorPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH;
  subtitle = IDS_SUBTITLE_FINISH;
}

CFinishPage::CFinishPage() = default;

BOOL CFinishPage::OnInitDialog() {
  CFinishPageBase::OnInitDialog();
  if (CWnd* hint = GetDlgItem(IDC_FINISH_HINT)) hint->ShowWindow(SW_HIDE);
  if (CWnd* path = GetDlgItem(IDC_FINISH_GAME_PATH)) path->ShowWindow(SW_HIDE);
  return TRUE;
}

void CFinishPage::OnSetActive() { SetWizardButtons(PSWIZB_FINISH); }

BOOL CFinishPage::OnWizardFinish() {
  RunCleanupBatch();
  return TRUE;
}

UINT CFinishPage::GetTemplateID() { return IDD_FINISH; }

void CFinishPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH_BOOT;
  subtitle = IDS_SUBTITLE_FINISH;
}
