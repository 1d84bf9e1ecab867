// The install page: runs one whole install from the user-interface thread. It starts the install
// worker, serves the worker's notifications from a timer, shows the steps and the progress, and
// turns the worker's result into a message and the next page.
#pragma once

#include <memory>

#include "install/checker_core.h"
#include "util/stopwatch.h"
#include "wizard/base_page.h"
#include "wizard/download_runs.h"
#include "wizard/file_info_fetch.h"

struct CInstallPageTestAccess;

// "%u BYTE", "%u KB", "%u.%02u MB" or "%u.%03u GB", every division truncating.
void FormatByteSize(ULONGLONG bytes, CString& text);

class CInstallPage : public CBasePage {
  DECLARE_DYNAMIC(CInstallPage)

 public:
  CInstallPage();
  ~CInstallPage() override;

  void OnSetActive() override;
  void OnKillActive() override;
  LRESULT OnWizardBack() override;
  LRESULT OnWizardNext() override;
  UINT GetTemplateID() override;
  void GetTitleIDs(UINT& title, UINT& subtitle) override;

  // The wizard's Cancel while this page is current.
  void ConfirmCancel();
  BOOL IsCancelRequested() const { return m_bCancelRequested; }
  void GetInstallError(LONG& kind, LONG& code, LONG& detail) const;
  const CString& GetImageName() const { return m_strImageName; }

  // Replace the fetch of notification 1 or the runs of notification 10 (null keeps the present one).
  void SetFileInfoFetch(std::unique_ptr<IFileInfoFetch> fetch);
  void SetDownloadRuns(std::unique_ptr<IDownloadRuns> runs);

  // What the fetch and the download runs use while they serve a notification.
  CCheckerCore* GetChecker() const { return m_pChecker.get(); }
  void SetBoldFont(int controlId);
  void StartBusyText(int controlId, UINT stringId);
  void StopBusyText();
  void SetBusyFileName(LPCSTR name);
  void EnableCancelButton(BOOL enable);

  void StartResponseTimer();
  BOOL IsResponseTimeExceeded(DWORD seconds);
  // TRUE while the response time is within the limit, or when the user chose to keep waiting.
  BOOL CheckResponseTimeout(DWORD seconds);

  // Counters reset at the start of a download. A stop the user confirmed earlier is kept: the
  // install has one download, and the stop holds for the rest of it.
  void BeginDownload();
  void InitDownloadProgress(ULONGLONG total);
  void ResumeDownloadProgress();
  void UpdateFileCount(int done, int total);
  void UpdateDownloadSize();
  void DiscardFileProgress();
  void CompleteDownloadProgress();
  void AddExtraBytes(ULONGLONG bytes);
  void UpdateDownloadText();
  // Hooks of the size refresh and of the transfer rate; they draw nothing.
  void UpdateExtraInfo();
  void UpdateRateInfo(BOOL refresh);

  // One download run: its result is -1 until the engine's final notification sets it.
  void BeginRun();
  int GetRunResult() const { return m_nRunResult; }
  int GetRunDetail() const { return m_nRunDetail; }
  BOOL IsTransferStarted() const { return m_bStarted; }
  DWORD GetLastProgressTick() const { return m_dwLastProgressTick; }
  void SetPackageName(LPCSTR name) { m_strPackageName = name; }
  const CString& GetPackageName() const { return m_strPackageName; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnDestroy();
  void OnTimer(UINT_PTR nIDEvent);
  LRESULT OnStartInstall(WPARAM wParam, LPARAM lParam);
  LRESULT OnCheckerFinished(WPARAM wParam, LPARAM lParam);
  LRESULT OnDownloadNotify(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  friend struct CInstallPageTestAccess;

  void FailStart();
  void MoveToNextPage();

  // The worker's queue.
  static void CALLBACK CheckerTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
  void ProcessCheckerEvents();
  void DispatchCheckerEvent(DWORD type, CUpdateNotify* record);
  void GetFileInformation(CUpdateNotify* record);
  void OnCheckStep(CUpdateNotifyText* record);
  void OnCheckingFile(CUpdateNotifyText* record);
  void OnCheckError(CUpdateNotifyText* record);
  void OnInstallStep(CUpdateNotifyText* record);
  void OnInstallingFile(CUpdateNotifyText* record);
  void ShowStepText(UINT stringId);
  void OnDiskSpaceWarning(CUpdateNotifyPair* record);
  void DownloadPackages(CUpdateNotifyPaths* record);
  void OnInstallProgress(CUpdateNotifyText* record);
  void UpdateBuildText(LPCSTR fileName);
  void OnFileUpdateError(CUpdateNotifyText* record);
  void OnInstallBegin(CUpdateNotifyText* record);
  void ShowInstallControls();
  void OnFileInstalled(CUpdateNotifyText* record);

  void UpdateBusyText();
  void SetDownloadTotal(ULONGLONG total);
  void AddDownloadedBytes(ULONGLONG bytes);
  void AddTransferSample(ULONGLONG bytes, DWORD milliseconds, BOOL refresh);

  std::unique_ptr<CCheckerCore> m_pChecker;
  UINT m_nNextPage;
  DWORD m_dwResultKind;
  LONG m_nResultCode;
  LONG m_nResultDetail;
  // Owns the login connection; notification 1 and the window's end go through it.
  std::unique_ptr<IFileInfoFetch> m_pFetch;
  CFont m_boldFont;

  int m_nBusyControl;
  UINT m_nBusyStringId;
  int m_nBusyDots;
  CString m_strBusyFileName;

  ULONGLONG m_qwTotalBytes;
  ULONGLONG m_qwDoneBytes;
  ULONGLONG m_qwFileBytes;
  ULONGLONG m_qwExtraBytes;
  ULONGLONG m_qwSampleBytes;
  ULONGLONG m_qwSampleMs;
  DWORD m_dwLastRateTick;

  int m_nRunResult;
  int m_nRunDetail;
  // Owns the download engine of each run; notification 10 goes through it.
  std::unique_ptr<IDownloadRuns> m_pRuns;
  DWORD m_dwLastProgressTick;
  BOOL m_bStarted;
  BOOL m_bCancelRequested;

  CProgressCtrl m_overallBar;
  CStatic m_sizeText;
  CStatic m_fileCountText;
  CProgressCtrl m_fileCountBar;

  CString m_strPackageName;
  CString m_strImageName;
  BOOL m_bInstallBegun;
  int m_nTotalFiles;
  int m_nFilesDone;
  CStopwatch m_responseTimer;
};
