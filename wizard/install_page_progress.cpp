// What the install page shows while it works: the busy step line, the response stopwatch, the
// download's size text and bars, and the download engine's notifications.
#include "wizard/install_ids.h"
#include "wizard/install_page.h"

namespace {

constexpr UINT kBusyInterval = 300;
constexpr int kMostBusyDots = 16;
constexpr DWORD kRateRefreshMs = 1000;

// Codes of the download engine's notifications that the page counts; every other code ends the run.
constexpr int kNotifyTotal = 1;
constexpr int kNotifyBytes = 2;
constexpr int kNotifyStarted = 3;
constexpr int kNotifyFileDone = 15;

constexpr ULONGLONG kKilo = 1024;
constexpr ULONGLONG kMega = kKilo * 1024;
constexpr ULONGLONG kGiga = kMega * 1024;

}  // namespace

// Picks the largest unit that is not below 1 and cuts the value rather than rounding it: 1023
// gives "1023 BYTE", 1024 gives "1 KB" and 2047 still gives "1 KB".
void FormatByteSize(ULONGLONG bytes, CString& text) {
  if (bytes < kKilo) {
    text.Format("%u BYTE", static_cast<UINT>(bytes));
  } else if (bytes < kMega) {
    text.Format("%u KB", static_cast<UINT>(bytes / kKilo));
  } else if (bytes < kGiga) {
    // The rest is scaled to thousandths and cut to two digits. 1 MB + 52 KB: 52 * 1000 / 1024 =
    // 50, / 10 = 5, shown as "1.05 MB". The largest rest, 1023 KB, gives 99, so it cannot spill
    // into a third digit.
    const auto hundredths = static_cast<UINT>((bytes % kMega) / kKilo * 1000 / 1024 / 10);
    text.Format("%u.%02u MB", static_cast<UINT>(bytes / kMega), hundredths);
  } else {
    // The same scaling with three digits: a rest of 512 MB gives 500, and the largest rest, 1023
    // MB, gives 999.
    const auto thousandths = static_cast<UINT>((bytes % kGiga) / kMega * 1000 / 1024);
    text.Format("%u.%03u GB", static_cast<UINT>(bytes / kGiga), thousandths);
  }
}

void CInstallPage::SetBoldFont(int controlId) {
  if (m_boldFont.GetSafeHandle() == nullptr) return;
  if (CWnd* control = GetDlgItem(controlId)) control->SetFont(&m_boldFont);
}

// The fields are set before the first draw because UpdateBusyText reads them. A file name from an
// earlier SetBusyFileName stays in force. Calling this again while the timer runs replaces the
// timer, since the id is the same.
void CInstallPage::StartBusyText(int controlId, UINT stringId) {
  m_nBusyDots = 0;
  m_nBusyControl = controlId;
  m_nBusyStringId = stringId;
  UpdateBusyText();
  SetTimer(IDT_BUSY_TEXT, kBusyInterval, nullptr);
}

// Stops the dots only; the last text stays on the line.
void CInstallPage::StopBusyText() { KillTimer(IDT_BUSY_TEXT); }

// A null name clears the stored name without redrawing, so the line keeps its old text until the
// next UpdateBusyText.
void CInstallPage::SetBusyFileName(LPCSTR name) {
  m_strBusyFileName = name;
  m_nBusyDots = 0;
  if (name != nullptr) UpdateBusyText();
}

// The file-information line always shows its dots; the other lines only with a file name.
void CInstallPage::UpdateBusyText() {
  CString text;
  text.LoadString(m_nBusyStringId);
  if (!m_strBusyFileName.IsEmpty() || m_nBusyControl == IDC_STEP_FILE_INFO) {
    text += m_strBusyFileName;
    text += ' ';
    for (int i = 0; i < m_nBusyDots; ++i) text += '.';
  }
  SetDlgItemText(m_nBusyControl, text);
}

void CInstallPage::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_BUSY_TEXT) {
    CBasePage::OnTimer(nIDEvent);
    return;
  }
  // The old count is tested, so 16 dots are still shown: 15 becomes 16, and the tick after that
  // goes back to 0.
  const int before = m_nBusyDots++;
  if (before >= kMostBusyDots) m_nBusyDots = 0;
  UpdateBusyText();
}

void CInstallPage::StartResponseTimer() {
  m_responseTimer.Restart();
  m_responseTimer.Start();
}

// Strictly more than the limit: with a limit of 30, an elapsed value of 30 is not yet too long.
BOOL CInstallPage::IsResponseTimeExceeded(DWORD seconds) { return m_responseTimer.GetElapsedSeconds() > seconds; }

// TRUE tells the caller to go on waiting, FALSE that the user gave up. A Yes restarts the
// stopwatch, so the question returns only after another full period.
BOOL CInstallPage::CheckResponseTimeout(DWORD seconds) {
  if (!IsResponseTimeExceeded(seconds)) return TRUE;
  if (AfxMessageBox(IDS_KEEP_WAITING, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return FALSE;
  StartResponseTimer();
  return TRUE;
}

// Clears the counters and the rate sample. The total and the current file's bytes are left to
// InitDownloadProgress or ResumeDownloadProgress.
void CInstallPage::BeginDownload() {
  m_qwDoneBytes = 0;
  m_qwExtraBytes = 0;
  m_qwSampleBytes = 0;
  m_qwSampleMs = 0;
  m_dwLastRateTick = GetTickCount();
}

// Starts the size display from zero; m_pChecker must be set. The count of finished files is not
// touched here.
void CInstallPage::InitDownloadProgress(ULONGLONG total) {
  m_pChecker->BeginUpdateEnum();
  m_qwDoneBytes = 0;
  m_qwFileBytes = 0;
  m_qwTotalBytes = total;
  UpdateDownloadSize();
}

// Unlike InitDownloadProgress, takes the finished files and bytes from the checker, so earlier
// work counts as done. No partial file is counted, hence m_qwFileBytes is 0.
void CInstallPage::ResumeDownloadProgress() {
  m_pChecker->BeginUpdateEnum();
  int written = 0;
  ULONGLONG writtenBytes = 0;
  m_pChecker->GetCompletedStats(written, writtenBytes);
  m_nFilesDone = written;
  m_qwDoneBytes = writtenBytes;
  m_qwFileBytes = 0;
  m_qwTotalBytes = m_pChecker->GetDownloadSize();
  UpdateDownloadSize();
  UpdateFileCount(m_nFilesDone, m_pChecker->GetUpdateCount());
}

void CInstallPage::UpdateFileCount(int done, int total) {
  CString text;
  text.Format(IDS_FILE_COUNT, done, total);
  m_fileCountText.SetWindowText(text);
  // The range goes first, because a progress bar limits a new position to its current range.
  m_fileCountBar.SetRange32(0, total);
  m_fileCountBar.SetPos(done);
}

// The bar shows 100 only once every byte is counted.
void CInstallPage::UpdateDownloadSize() {
  CString text;
  text.LoadString(IDS_DOWNLOAD_SIZE);
  CString size;
  FormatByteSize(m_qwDoneBytes, size);
  text += size;
  text += "/";
  FormatByteSize(m_qwTotalBytes, size);
  text += size;
  m_sizeText.SetWindowText(text);

  int position = 0;
  if (m_qwDoneBytes != 0 && m_qwTotalBytes != 0) {
    if (m_qwDoneBytes >= m_qwTotalBytes) {
      position = 100;
    } else {
      // Done is below the total here, so the quotient is cut to 99 at most: 1999 of 2000 bytes
      // gives 99, not 100.
      const ULONGLONG percent = m_qwDoneBytes * 100 / m_qwTotalBytes;
      position = percent > 99 ? 99 : static_cast<int>(percent);
    }
  }
  m_overallBar.SetPos(position);
  UpdateExtraInfo();
}

// Takes back the bytes of the unfinished file: 700 done with 200 from this file becomes 500.
// m_qwFileBytes must already be part of m_qwDoneBytes, or the unsigned subtraction wraps. Clearing
// it afterwards keeps a second call from subtracting again.
void CInstallPage::DiscardFileProgress() {
  m_qwDoneBytes -= m_qwFileBytes;
  UpdateDownloadSize();
  m_qwFileBytes = 0;
}

// Forces the bar to 100 for a nonzero total, whatever the notifications added up to.
void CInstallPage::CompleteDownloadProgress() {
  m_qwDoneBytes = m_qwTotalBytes;
  UpdateDownloadSize();
}

// Extra bytes are kept apart from m_qwDoneBytes and so do not move the bar.
void CInstallPage::AddExtraBytes(ULONGLONG bytes) {
  m_qwExtraBytes += bytes;
  UpdateDownloadSize();
  UpdateRateInfo(FALSE);
}

void CInstallPage::UpdateDownloadText() {
  CString text;
  text.Format(IDS_DOWNLOADING, m_strPackageName);
  SetDlgItemText(IDC_STEP_TEXT, text);
}

void CInstallPage::UpdateExtraInfo() {}
void CInstallPage::UpdateRateInfo(BOOL) {}

void CInstallPage::BeginRun() {
  // -1 stands for "no result yet" until OnDownloadNotify stores an ending code.
  m_nRunResult = -1;
  m_nRunDetail = 0;
  m_bStarted = FALSE;
  m_dwLastProgressTick = GetTickCount();
}

void CInstallPage::SetDownloadTotal(ULONGLONG total) {
  if (total == m_qwTotalBytes) return;
  m_qwTotalBytes = total;
  UpdateDownloadSize();
}

void CInstallPage::AddDownloadedBytes(ULONGLONG bytes) {
  m_qwDoneBytes += bytes;
  UpdateDownloadSize();
}

void CInstallPage::AddTransferSample(ULONGLONG bytes, DWORD milliseconds, BOOL refresh) {
  // A transfer within one clock tick counts as 1 ms, so the summed time is not zero once bytes
  // were counted.
  if (milliseconds == 0 && bytes != 0) milliseconds = 1;
  m_qwSampleBytes += bytes;
  m_qwSampleMs += milliseconds;
  if (!refresh) return;
  const DWORD now = GetTickCount();
  // Samples are summed on every call, but the display is refreshed at most once per
  // kRateRefreshMs.
  if (GetTickDiff(m_dwLastRateTick, now) < kRateRefreshMs) return;
  m_dwLastRateTick = now;
  UpdateRateInfo(TRUE);
}

LRESULT CInstallPage::OnDownloadNotify(WPARAM wParam, LPARAM lParam) {
  const int code = static_cast<int>(wParam);
  const auto value = static_cast<LONG>(lParam);
  switch (code) {
    case kNotifyTotal:
      SetDownloadTotal(static_cast<ULONGLONG>(static_cast<LONGLONG>(value)));
      break;
    case kNotifyBytes: {
      // Going through DWORD keeps the count unsigned: the 32-bit value 0x80000000 adds 2147483648
      // bytes instead of being sign-extended.
      const auto bytes = static_cast<ULONGLONG>(static_cast<DWORD>(value));
      AddDownloadedBytes(bytes);
      // The same amount goes into both counters, which is what lets DiscardFileProgress undo a
      // partial file.
      m_qwFileBytes += bytes;
      const DWORD now = GetTickCount();
      AddTransferSample(bytes, GetTickDiff(m_dwLastProgressTick, now), TRUE);
      m_dwLastProgressTick = now;
      break;
    }
    case kNotifyStarted:
      m_bStarted = TRUE;
      // The first sample is timed from the start of the transfer, not from BeginRun.
      m_dwLastProgressTick = GetTickCount();
      break;
    case kNotifyFileDone:
      ++m_nFilesDone;
      // The file's bytes stay in m_qwDoneBytes; a later DiscardFileProgress can no longer remove
      // them.
      m_qwFileBytes = 0;
      // The worker is gone once its result came; a late notification only counts.
      if (m_pChecker != nullptr) UpdateFileCount(m_nFilesDone, m_pChecker->GetUpdateCount());
      break;
    default:
      m_nRunResult = code;
      m_nRunDetail = value;
      break;
  }
  return 0;
}
