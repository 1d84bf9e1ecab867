/*
 * Closes the wizard with one of four pages: one offers a web page, one starts the game, one
 * explains a failed install and one just ends. Their common base asks for the Finish button alone
 * and refuses Back. On three of the pages Finish runs the cleanup batch, on the boot page only if
 * the game was started. The error page reads the failure from the wizard when it is shown, so it
 * must be stored there first.
 */
#include "wizard/finish_pages.h"

#include "app/cleanup_batch.h"
#include "app/mxoveroviv_app.h"
#include "util/deployment.h"
#include "util/path_text.h"
#include "wizard/install_error.h"
#include "wizard/mxoveroviv_wizard.h"
#include "wizard/page_ids.h"
#include "wizard/wizard_ids.h"

namespace {
constexpr char kGameProgram[] = "kardoHD.exe";

// The game program's path as the pages show and start it: the game folder and "kardoHD.exe".
CString GameProgramPath() {
  // The folder lookup's result is not checked here, so a caller that needs a real program makes
  // its own check, as LaunchGame does.
  CString path;
  GetVerovivApp()->GetGameFolder(path);
  AppendTrailingBackslash(path);
  path += kGameProgram;
  return path;
}
}  // namespace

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
  if (IsDlgButtonChecked(IDC_FINISH_PORTAL) == BST_CHECKED) OpenPortal(deployment::kPortalGamePage);
  RunCleanupBatch();
  return TRUE;
}

BOOL CFinishWexoGamePage::OpenPortal(LPCSTR address) {
  // A failure to open the address is not reported and does not hold up Finish.
  ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  return TRUE;
}

UINT CFinishWexoGamePage::GetTemplateID() { return IDD_FINISH_WEXOGAME; }

void CFinishWexoGamePage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH;
  subtitle = IDS_SUBTITLE_FINISH;
}

CFinishBootPage::CFinishBootPage() = default;

BOOL CFinishBootPage::OnWizardFinish() {
  // A failed start skips the cleanup, yet the TRUE below still lets the wizard finish.
  if (LaunchGame(nullptr)) RunCleanupBatch();
  return TRUE;
}

BOOL CFinishBootPage::LaunchGame(LPCSTR arguments) {
  // Only the game folder's own program is started: without a game folder there is nothing to
  // start, rather than a program of that name found wherever the current folder happens to be.
  CString folder;
  CFileStatus status;
  // Passes only with a known game folder and an existing path that is not a directory (attribute
  // bit 0x10).
  if (!GetVerovivApp()->GetGameFolder(folder) || !CFile::GetStatus(GameProgramPath(), status) ||
      (status.m_attribute & 0x10) != 0) {
    AfxMessageBox(IDS_GAME_CANNOT_START, MB_ICONEXCLAMATION);
    return FALSE;
  }

  CString quoted;
  // The quotes keep a path with spaces in one piece, and the full name makes it independent of the
  // current folder.
  quoted.Format("\"%s\"", status.m_szFullName);
  SHELLEXECUTEINFOA info{};
  info.cbSize = 60;  // the record's size in the 32-bit program; the layer does not check it
  // No process handle is asked for, so there is none to close and the page does not wait for the
  // game.
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = nullptr;
  info.lpFile = quoted;
  info.lpParameters = arguments;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOW;
  return ShellExecuteExA(&info) ? TRUE : FALSE;
}

UINT CFinishBootPage::GetTemplateID() { return IDD_FINISH_BOOT; }

void CFinishBootPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH_BOOT;
  subtitle = IDS_SUBTITLE_FINISH;
}

CFinishErrorPage::CFinishErrorPage() = default;

void CFinishErrorPage::OnSetActive() {
  SetWizardButtons(PSWIZB_FINISH);
  LONG kind = 0;
  LONG code = 0;
  LONG detail = 0;
  CString text;
  // Without a wizard the three values stay 0 and the text is formed from those.
  if (CMxOVerovivWizard* wizard = GetWizard()) wizard->GetInstallError(kind, code, detail);
  FormatInstallError(text, kind, code, detail);
  SetDlgItemText(IDC_FINISH_ERROR_TEXT, text);
}

UINT CFinishErrorPage::GetTemplateID() { return IDD_FINISH_ERROR; }

void CFinishErrorPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH;
  subtitle = IDS_SUBTITLE_FINISH;
}

CFinishPage::CFinishPage() = default;

BOOL CFinishPage::OnInitDialog() {
  CFinishPageBase::OnInitDialog();
  // Both controls start hidden; OnSetActive still fills in the path text.
  if (CWnd* hint = GetDlgItem(IDC_FINISH_HINT)) hint->ShowWindow(SW_HIDE);
  if (CWnd* path = GetDlgItem(IDC_FINISH_GAME_PATH)) path->ShowWindow(SW_HIDE);
  return TRUE;
}

void CFinishPage::OnSetActive() {
  SetDlgItemText(IDC_FINISH_GAME_PATH, GameProgramPath());
  SetWizardButtons(PSWIZB_FINISH);
}

BOOL CFinishPage::OnWizardFinish() {
  RunCleanupBatch();
  return TRUE;
}

UINT CFinishPage::GetTemplateID() { return IDD_FINISH; }

void CFinishPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FINISH_BOOT;
  subtitle = IDS_SUBTITLE_FINISH;
}
