// The install page's handling of each notification of the worker's queue.
#include "wizard/install_ids.h"
#include "wizard/install_page.h"

namespace {

// Answers of the questions.
constexpr int kRetryCheck = -299;
constexpr int kCancelCheck = -298;
// Sent only when the user declines to go on. FormatInstallError has a text of its own for this
// code.
constexpr int kStopForDiskSpace = -297;
constexpr int kRetryUpdate = -368;
constexpr int kCancelUpdate = -367;
// The answer after the user confirmed the stop: the code of a download run that was cancelled.
constexpr int kStoppedByUser = -286;

// The question of an error while updating a file, by its code.
UINT UpdateErrorQuestion(int code) {
  // The grouping is finer than in FormatInstallError: -392 to -390 share one text there, while
  // here -391 asks about the temporary file and its two neighbours about access. Codes without a
  // case, such as -500, get the general question. OnFileUpdateError fills each of these strings
  // with the same three arguments, so a new string has to accept them in that order.
  switch (code) {
    case -400: case -399: case -398: case -394: case -392: case -390: case -386: case -384:
    case -382: case -375:
      return IDS_UPDATE_ACCESS;
    case -391: case -383:
      return IDS_UPDATE_TEMP_WRITE;
    case -397: case -395: case -389: case -387: case -381: case -379: case -374: case -372:
      return IDS_UPDATE_BAD_FILE;
    case -396: case -388: case -380: case -373:
      return IDS_UPDATE_FILE_SYSTEM;
    case -393: case -385: case -371: case -370: case -369:
      return IDS_UPDATE_NO_MEMORY;
    case -378:
      return IDS_UPDATE_SUBFOLDER;
    case -377:
      return IDS_UPDATE_NAME_TAKEN;
    case -376:
      return IDS_UPDATE_COPY;
    default:
      return IDS_UPDATE_OTHER;
  }
}

// Through the handles, so that the ids the dialog does not have change nothing.
void ShowItem(HWND page, int id, int show) { ::ShowWindow(::GetDlgItem(page, id), show); }
void EnableItem(HWND page, int id) { ::EnableWindow(::GetDlgItem(page, id), TRUE); }

}  // namespace

void CInstallPage::DispatchCheckerEvent(DWORD type, CUpdateNotify* record) {
  // The type alone tells which class a record has. This pointer is passed on only in the cases
  // that carry a text record; the disk space and download cases cast the original pointer to their
  // own classes.
  auto* text = static_cast<CUpdateNotifyText*>(record);
  switch (type) {
    case UPDATE_NOTIFY_FILE_INFO:
      GetFileInformation(record);
      break;
    case UPDATE_NOTIFY_CHECK_STEP:
      OnCheckStep(text);
      break;
    case UPDATE_NOTIFY_CHECKING_FILE:
      OnCheckingFile(text);
      break;
    case UPDATE_NOTIFY_CHECK_ERROR:
      OnCheckError(text);
      break;
    case UPDATE_NOTIFY_INSTALL_STEP:
      OnInstallStep(text);
      break;
    case UPDATE_NOTIFY_INSTALLING_FILE:
      OnInstallingFile(text);
      break;
    case UPDATE_NOTIFY_STEP_TEXT_CHECK:
      ShowStepText(IDS_STEP_CHECKING_FILES);
      break;
    case UPDATE_NOTIFY_STEP_TEXT_SPACE:
      ShowStepText(IDS_STEP_CHECKING_SPACE);
      break;
    case UPDATE_NOTIFY_DISK_SPACE:
      OnDiskSpaceWarning(static_cast<CUpdateNotifyPair*>(record));
      break;
    case UPDATE_NOTIFY_DOWNLOAD:
      DownloadPackages(static_cast<CUpdateNotifyPaths*>(record));
      break;
    case UPDATE_NOTIFY_BUILD_PROGRESS:
      OnInstallProgress(text);
      break;
    case UPDATE_NOTIFY_UPDATE_ERROR:
      OnFileUpdateError(text);
      break;
    case UPDATE_NOTIFY_ARCHIVE_STEP:
      OnInstallBegin(text);
      break;
    case UPDATE_NOTIFY_ARCHIVE_FILE:
      OnFileInstalled(text);
      break;
    default:
      // Released with the answer the worker already holds.
      break;
  }
}

// A stop confirmed while the fetch waited is answered once the fetch is over; a failure of the
// fetch itself keeps its own code.
void CInstallPage::GetFileInformation(CUpdateNotify*) {
  int code = m_pFetch->GetFileInformation(*this);
  if (code == 0 && m_bCancelRequested) code = kStoppedByUser;
  // Zero sends nothing, and the worker goes on with the answer it already holds.
  if (code != 0) m_pChecker->SetReply(code, 0);
}

// A stop confirmed before the download (while the installed files were checked) needs no run.
void CInstallPage::DownloadPackages(CUpdateNotifyPaths* record) {
  if (m_bCancelRequested) {
    m_pChecker->SetReply(kStoppedByUser, 0);
    return;
  }
  // Stays 0 unless the run fills it in; it reaches the worker only together with a non-zero code.
  int detail = 0;
  const int code = m_pRuns->DownloadPackages(*this, *record, detail);
  if (code != 0) m_pChecker->SetReply(code, detail);
}

void CInstallPage::OnCheckStep(CUpdateNotifyText* record) {
  // Parameter 0 begins the step and any other value ends it.
  if (record->m_dwParam == 0) {
    SetBoldFont(IDC_STEP_CHECK);
    StartBusyText(IDC_STEP_CHECK, IDS_STEP_CHECK_BUSY);
    return;
  }
  // The busy text is stopped before the final caption is set, so that the animation cannot write
  // over it.
  StopBusyText();
  CString text;
  text.LoadString(IDS_STEP_CHECK_DONE);
  SetDlgItemText(IDC_STEP_CHECK, text);
  SetBusyFileName(nullptr);
}

void CInstallPage::OnCheckingFile(CUpdateNotifyText* record) { SetBusyFileName(record->m_szText); }

void CInstallPage::OnCheckError(CUpdateNotifyText* record) {
  CString question;
  // The parameters are unsigned, and the casts let negative codes print as such: 4294967291
  // becomes -5.
  question.Format(IDS_CHECK_ERROR, static_cast<int>(record->m_dwParam), static_cast<int>(record->m_dwParam2));
  const int answer = AfxMessageBox(question, MB_RETRYCANCEL | MB_ICONEXCLAMATION);
  // Both choices send an answer. Closing the box with Esc counts as Cancel.
  m_pChecker->SetReply(answer == IDRETRY ? kRetryCheck : kCancelCheck, 0);
}

void CInstallPage::OnInstallStep(CUpdateNotifyText* record) {
  if (record->m_dwParam == 0) {
    SetBoldFont(IDC_STEP_INSTALL);
    StartBusyText(IDC_STEP_INSTALL, IDS_STEP_INSTALL_BUSY);
    m_fileCountText.EnableWindow(TRUE);
  } else if (record->m_dwParam == 1) {
    // Unlike OnCheckStep, only the value 1 ends this step; other non-zero values change nothing.
    StopBusyText();
    CString text;
    text.LoadString(IDS_STEP_INSTALL_DONE);
    SetDlgItemText(IDC_STEP_INSTALL, text);
    SetBusyFileName(nullptr);
  }
}

void CInstallPage::OnInstallingFile(CUpdateNotifyText* record) { SetBusyFileName(record->m_szText); }

void CInstallPage::ShowStepText(UINT stringId) {
  CString text;
  text.LoadString(stringId);
  SetDlgItemText(IDC_STEP_TEXT, text);
}

// Asks whether to go on although space is short. The first item describes the install folder's
// side and the second the download's; an item with an empty text is left out of the question.
void CInstallPage::OnDiskSpaceWarning(CUpdateNotifyPair* record) {
  const CUpdateNotifyItem& install = record->m_item1;
  const CUpdateNotifyItem& download = record->m_item2;
  CString installNeeded, installFree, downloadNeeded, downloadFree;
  FormatByteSize(install.m_qwRequired, installNeeded);
  FormatByteSize(install.m_qwFree, installFree);
  FormatByteSize(download.m_qwRequired, downloadNeeded);
  FormatByteSize(download.m_qwFree, downloadFree);

  CString question;
  if (install.m_szText[0] != '\0' && download.m_szText[0] != '\0') {
    question.Format(IDS_DISK_SPACE_BOTH, install.m_szText, installNeeded, installFree, download.m_szText,
                    downloadNeeded, downloadFree);
  } else if (install.m_szText[0] != '\0') {
    question.Format(IDS_DISK_SPACE_INSTALL, install.m_szText, installNeeded, installFree);
  } else {
    // Reached whenever the install item has no text, without a test of the download item, so the
    // sender has to fill at least one of the two.
    question.Format(IDS_DISK_SPACE_DOWNLOAD, download.m_szText, downloadNeeded, downloadFree);
  }
  // No is the default button, so pressing Enter stops the install. Yes sends nothing and leaves
  // the worker's present answer in force.
  if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
    m_pChecker->SetReply(kStopForDiskSpace, 0);
}

// Serves two kinds of record. A non-zero first parameter means that the second is the new position
// of the bar; zero means that a new file begins, whose path is in the text.
void CInstallPage::OnInstallProgress(CUpdateNotifyText* record) {
  if (record->m_dwParam != 0) {
    m_overallBar.SetPos(static_cast<int>(record->m_dwParam2));
    return;
  }
  if (record->m_szText[0] == '\0') return;
  char name[_MAX_FNAME];
  char extension[_MAX_EXT];
  // Null for drive and folder skips those parts. The extension keeps its dot, so
  // D:\Images\base.img gives "base" and ".img", which join to base.img.
  _splitpath(record->m_szText, nullptr, nullptr, name, extension);
  CString fileName(name);
  fileName += extension;
  SetBusyFileName(fileName);
  UpdateBuildText(fileName);
  // Each new file starts with an empty bar and without the size text left by an earlier step.
  m_overallBar.SetPos(0);
  m_sizeText.SetWindowText("");
}

void CInstallPage::UpdateBuildText(LPCSTR fileName) {
  CString text;
  text.Format(IDS_BUILDING_IMAGE, fileName);
  // Writes to the same control as ShowStepText, so the later of the two replaces the other's text.
  SetDlgItemText(IDC_STEP_TEXT, text);
}

void CInstallPage::OnFileUpdateError(CUpdateNotifyText* record) {
  // A record without a file name has nothing to ask about and is answered with a retry at once.
  if (record->m_szText[0] == '\0') {
    m_pChecker->SetReply(kRetryUpdate, 0);
    return;
  }
  const int code = static_cast<int>(record->m_dwParam);
  CString question;
  question.Format(UpdateErrorQuestion(code), code, static_cast<int>(record->m_dwParam2), record->m_szText);
  const int answer = AfxMessageBox(question, MB_RETRYCANCEL | MB_ICONEXCLAMATION);
  m_pChecker->SetReply(answer == IDRETRY ? kRetryUpdate : kCancelUpdate, 0);
}

void CInstallPage::OnInstallBegin(CUpdateNotifyText* record) {
  // Only the first record sets up the display; a later one would otherwise put the count back to
  // 0.
  if (m_bInstallBegun) return;
  ShowInstallControls();
  for (int id : {IDC_STEP_FILE_INFO, IDC_STEP_TEXT, IDC_SIZE_TEXT}) EnableItem(m_hWnd, id);
  CString text;
  text.LoadString(IDS_STEP_ARCHIVE_INSTALL);
  // The label of the file information step is used again, now as the caption of the archive
  // install.
  SetDlgItemText(IDC_STEP_FILE_INFO, text);
  m_nTotalFiles = static_cast<int>(record->m_dwParam);
  // From here on the bar counts files and no longer runs from 0 to 100. SetRange32 is needed
  // because SetRange takes 16-bit limits, which end at 32767.
  m_overallBar.SetRange32(0, m_nTotalFiles);
  m_overallBar.SetPos(0);
  text.Format("0/%d", m_nTotalFiles);
  m_sizeText.SetWindowText(text);
  m_bInstallBegun = TRUE;
}

// Switches the page from its step list to the archive display: the labels and bar used by
// OnInstallBegin and OnFileInstalled appear, while the check and install steps and the file count
// disappear.
void CInstallPage::ShowInstallControls() {
  for (int id : {IDC_STEP_FILE_INFO, IDC_STEP_TEXT, IDC_SIZE_TEXT, IDC_OVERALL_PROGRESS})
    ShowItem(m_hWnd, id, SW_SHOW);
  for (int id : {IDC_STEP_CHECK, IDC_STEP_INSTALL, IDC_FILE_COUNT_TEXT, IDC_ABSENT_1031, IDC_FILE_COUNT_PROGRESS,
                 IDC_ABSENT_1033, IDC_ABSENT_1032})
    ShowItem(m_hWnd, id, SW_HIDE);
}

void CInstallPage::OnFileInstalled(CUpdateNotifyText* record) {
  // The record counts from 0 and the display from 1. With 120 files, parameter 0 shows "1/120",
  // and parameter 119 shows "120/120" and fills the bar.
  const int number = static_cast<int>(record->m_dwParam) + 1;
  m_overallBar.SetPos(number);
  CString text;
  text.Format("%d/%d", number, m_nTotalFiles);
  m_sizeText.SetWindowText(text);
  SetDlgItemText(IDC_STEP_TEXT, record->m_szText);
}
