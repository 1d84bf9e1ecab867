// The download runs: counters and texts of the download, the runs with their limit, and one run
// from the engine's start to its end.
#include "wizard/download_runner.h"

#include "app/binary_download_setting.h"
#include "install/checker_core.h"
#include "util/idle_message_loop.h"
#include "util/stopwatch.h"
#include "wizard/install_ids.h"
#include "wizard/install_page.h"
#include "wizard/mxoveroviv_wizard.h"

namespace {

// The run count starts at 1; a retry is made only while the raised count stays below this.
constexpr int kRunCountLimit = 10;
// No progress for this long ends a run that had started its transfer.
constexpr DWORD kNoProgressLimitMs = 1800000;
constexpr int kPassMs = 500;
// The pause of the user-interface thread after the last run.
constexpr DWORD kPauseAfterRunsMs = 1000;

// Details of a run that ended without the engine's result.
constexpr int kDetailNotStarted = -1;
constexpr int kDetailWindowGone = -2;

// Results the run gives itself instead of the engine's.
constexpr int kRunCancelled = 4;
constexpr int kRunTimedOut = -2;

const CBinaryDownloadSetting* DownloadSettingOf(CInstallPage& page) {
  CMxOVerovivWizard* wizard = page.GetWizard();
  return wizard != nullptr ? wizard->GetDownloadSetting() : nullptr;
}

}  // namespace

CDownloadRunner::CDownloadRunner() = default;

// A run still holding its engine here (the page goes while the program ends) stops it first.
CDownloadRunner::~CDownloadRunner() { DeleteEngine(TRUE); }

CLCInstall* CDownloadRunner::CreateEngine(CCheckerCore* worker) { return new (afx) CLCInstall(worker); }

int CDownloadRunner::DownloadPackages(CInstallPage& page, const CUpdateNotifyPaths& record, int& detail) {
  page.BeginDownload();
  page.UpdateFileCount(0, page.GetChecker()->GetUpdateCount());
  page.UpdateExtraInfo();
  page.UpdateRateInfo(TRUE);

  // The URL path begins with a slash and the server's name; the download folder is not used.
  CString url;
  url.Format("http:/%s", record.m_pszUrlPath);
  int runDetail = 0;
  const int answer = DownloadWithRetry(page, url, runDetail);
  detail = runDetail;
  const int code = CodeOfAnswer(answer, detail);

  // Lets the last notifications of the engine and the screen settle before the worker goes on.
  ::Sleep(kPauseAfterRunsMs);
  return code;
}

int CDownloadRunner::DownloadWithRetry(CInstallPage& page, LPCSTR url, int& detail) {
  CString packageName(url);
  packageName = packageName.Mid(packageName.ReverseFind('/') + 1);
  page.SetPackageName(packageName);

  int runCount = 1;
  page.InitDownloadProgress(page.GetChecker()->GetDownloadSize());
  for (;;) {
    const int answer = RunDownload(page, url, FALSE, detail);
    if (answer != ANSWER_RETRY) return answer;
    if (++runCount >= kRunCountLimit) return ANSWER_RETRY;
    page.ResumeDownloadProgress();
  }
}

int CDownloadRunner::RunDownload(CInstallPage& page, LPCSTR url, BOOL reload, int& detail) {
  page.BeginRun();
  page.EnableCancelButton(TRUE);
  const HWND window = page.GetSafeHwnd();
  try {
    m_pEngine.reset(CreateEngine(page.GetChecker()));
    m_pEngine->SetNotifyWindow(window, WM_DOWNLOAD_NOTIFY);
    m_pEngine->SetReload(reload);
    CFileException error(CFileException::none, -1, nullptr);
    if (!StartEngine(page, url, error)) AfxThrowFileException(error.m_cause, -1, url);
  } catch (CException* e) {
    DeleteEngine(FALSE);
    e->ReportError(MB_OK);
    e->Delete();
    detail = kDetailNotStarted;
    return ANSWER_FAILED;
  }

  // The engine's final notification sets the page's run result.
  enum class Ending { None, Cancelled, TimedOut } ending = Ending::None;
  BOOL cancelEnabled = FALSE;
  CIdleMessageLoop loop;
  do {
    const BOOL quit = loop.Run(kPassMs);
    if (!::IsWindow(window) || quit) {
      DeleteEngine(TRUE);
      detail = kDetailWindowGone;
      return ANSWER_FAILED;
    }
    if (ending == Ending::None) {
      if (page.IsCancelRequested()) {
        m_pEngine->Cancel();
        ending = Ending::Cancelled;
      } else if (page.IsTransferStarted() &&
                 GetTickDiff(page.GetLastProgressTick(), GetTickCount()) > kNoProgressLimitMs) {
        m_pEngine->Cancel();
        ending = Ending::TimedOut;
      }
    }
    if (page.IsTransferStarted() && !cancelEnabled) {
      page.EnableCancelButton(TRUE);
      cancelEnabled = TRUE;
    }
  } while (page.GetRunResult() == -1);

  page.EnableCancelButton(FALSE);
  DeleteEngine(TRUE);
  int runResult = page.GetRunResult();
  if (ending == Ending::Cancelled) runResult = kRunCancelled;
  if (ending == Ending::TimedOut) runResult = kRunTimedOut;
  return AnswerRunResult(runResult, page.GetRunDetail(), detail);
}

// The start may set a cause in the exception object; the engine of this program sets none.
BOOL CDownloadRunner::StartEngine(CInstallPage& page, LPCSTR url, CFileException& error) {
  const CBinaryDownloadSetting* setting = DownloadSettingOf(page);
  if (setting == nullptr || !setting->IsProxyUsed()) return m_pEngine->Start(url, &error);
  LPCSTR proxy = setting->IsSystemProxy() ? nullptr : static_cast<LPCSTR>(setting->GetProxyServerText());
  return m_pEngine->StartWithProxy(url, &error, proxy, setting->GetProxyUser(), setting->GetProxyPassword());
}

void CDownloadRunner::DeleteEngine(BOOL stop) {
  if (m_pEngine != nullptr && stop) m_pEngine->Stop();
  m_pEngine.reset();
}

std::unique_ptr<IDownloadRuns> CreateDownloadRuns() { return std::make_unique<CDownloadRunner>(); }
