// The install page's life: set-up, the start of the worker, the serving of its queue, its result,
// Cancel and the end of the window.
#include "wizard/install_page.h"

#include "wizard/install_error.h"
#include "wizard/install_ids.h"
#include "wizard/mxoveroviv_wizard.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CInstallPage, CBasePage)

BEGIN_MESSAGE_MAP(CInstallPage, CBasePage)
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_MESSAGE(WM_INSTALL_START, OnStartInstall)
  ON_MESSAGE(WM_CHECKER_FINISHED, OnCheckerFinished)
  ON_MESSAGE(WM_DOWNLOAD_NOTIFY, OnDownloadNotify)
END_MESSAGE_MAP()

namespace {

// Set while the queue is being served: a handler's own message loop lets further queue ticks
// through, and those must not serve the queue again.
BOOL g_inCheckerEvents = FALSE;

// Milliseconds between two passes over the worker's queue.
constexpr UINT kQueueInterval = 50;

}  // namespace

CInstallPage::CInstallPage()
    : m_nNextPage(0),
      m_dwResultKind(0),
      m_nResultCode(0),
      m_nResultDetail(0),
      m_pFetch(CreateFileInfoFetch()),
      m_nBusyControl(0),
      m_nBusyStringId(0),
      m_nBusyDots(0),
      m_qwTotalBytes(0),
      m_qwDoneBytes(0),
      m_qwFileBytes(0),
      m_qwExtraBytes(0),
      m_qwSampleBytes(0),
      m_qwSampleMs(0),
      m_dwLastRateTick(0),
      m_nRunResult(0),
      m_nRunDetail(0),
      m_pRuns(CreateDownloadRuns()),
      m_dwLastProgressTick(0),
      m_bStarted(FALSE),
      m_bCancelRequested(FALSE),
      m_bInstallBegun(FALSE),
      m_nTotalFiles(0),
      m_nFilesDone(0) {}

// A worker still running here (the program ends during an install) is released by its own
// destructor, which waits for its thread.
CInstallPage::~CInstallPage() = default;

// A null argument is ignored, so it cannot empty m_pFetch, which OnDestroy and GetFileInformation
// use without a test. SetDownloadRuns does the same for m_pRuns.
void CInstallPage::SetFileInfoFetch(std::unique_ptr<IFileInfoFetch> fetch) {
  if (fetch != nullptr) m_pFetch = std::move(fetch);
}

void CInstallPage::SetDownloadRuns(std::unique_ptr<IDownloadRuns> runs) {
  if (runs != nullptr) m_pRuns = std::move(runs);
}

void CInstallPage::OnSetActive() {
  SetWizardButtons(WIZB_DISABLECANCEL);
  // Posted and not sent, so that the install starts from the message loop once the activation has
  // returned.
  PostMessage(WM_INSTALL_START, 0, 0);
}

void CInstallPage::OnKillActive() {}
LRESULT CInstallPage::OnWizardBack() { return CBasePage::OnWizardBack(); }
// The page to go to, as a template id. FailStart and OnCheckerFinished set it before they trigger
// Next.
LRESULT CInstallPage::OnWizardNext() { return m_nNextPage; }
UINT CInstallPage::GetTemplateID() { return IDD_INSTALL; }

void CInstallPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_INSTALL;
  subtitle = IDS_SUBTITLE_INSTALL;
}

void CInstallPage::GetInstallError(LONG& kind, LONG& code, LONG& detail) const {
  kind = static_cast<LONG>(m_dwResultKind);
  code = m_nResultCode;
  detail = m_nResultDetail;
}

void CInstallPage::DoDataExchange(CDataExchange* pDX) {
  CBasePage::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_OVERALL_PROGRESS, m_overallBar);
  DDX_Control(pDX, IDC_SIZE_TEXT, m_sizeText);
  DDX_Control(pDX, IDC_FILE_COUNT_TEXT, m_fileCountText);
  DDX_Control(pDX, IDC_FILE_COUNT_PROGRESS, m_fileCountBar);
}

BOOL CInstallPage::OnInitDialog() {
  CBasePage::OnInitDialog();
  // The bold font copies the dialog's own font and changes the weight only, so it keeps the face
  // and size of the other texts.
  if (CFont* font = GetFont()) {
    LOGFONT logFont{};
    font->GetLogFont(&logFont);
    logFont.lfWeight = FW_BOLD;
    m_boldFont.CreateFontIndirect(&logFont);
  }
  m_overallBar.SetRange(0, 100);
  CString text;
  text.LoadString(IDS_STEP_FILE_INFO);
  SetDlgItemText(IDC_STEP_FILE_INFO, text);
  text.LoadString(IDS_STEP_CHECK);
  SetDlgItemText(IDC_STEP_CHECK, text);
  text.LoadString(IDS_STEP_INSTALL);
  SetDlgItemText(IDC_STEP_INSTALL, text);
  // Stays grey until OnInstallStep reports the beginning of its step.
  m_fileCountText.EnableWindow(FALSE);
  return TRUE;
}

LRESULT CInstallPage::OnStartInstall(WPARAM, LPARAM) {
  try {
    m_pChecker.reset(new (afx) CCheckerCore);
  } catch (CException* e) {
    // MFC exceptions are caught by pointer and have to be released with Delete.
    e->Delete();
    AfxMessageBox(IDS_START_NO_MEMORY, MB_OK | MB_ICONEXCLAMATION);
    FailStart();
    return 0;
  }
  // The window and both folders are set before Start, because the worker's thread may need them as
  // soon as it runs.
  m_pChecker->SetNotifyWindow(m_hWnd, WM_CHECKER_FINISHED);

  CString gameFolder;
  CString downloadFolder;
  if (CMxOVerovivWizard* wizard = GetWizard()) wizard->GetInstallFolders(gameFolder, downloadFolder);
  m_pChecker->SetGameFolder(gameFolder);
  m_pChecker->SetDownloadFolder(downloadFolder);

  if (!m_pChecker->Start()) {
    m_pChecker.reset();
    AfxMessageBox(IDS_START_FATAL, MB_OK | MB_ICONEXCLAMATION);
    FailStart();
    return 0;
  }
  // With a procedure given, DispatchMessage calls it directly and OnTimer is not used for this
  // timer. Ticks therefore also arrive inside the message loop of a message box, which is why
  // ProcessCheckerEvents has to guard against re-entry.
  SetTimer(IDT_CHECKER_QUEUE, kQueueInterval, CheckerTimerProc);
  return 0;
}

// The error page follows with the recorded result still kind 0: it shows no text.
void CInstallPage::FailStart() {
  m_nNextPage = IDD_FINISH_ERROR;
  MoveToNextPage();
}

// Acts as a click on Next, which ends in OnWizardNext, so m_nNextPage must be set before the call.
// The command is posted to let the running handler finish before the page changes.
void CInstallPage::MoveToNextPage() {
  SetWizardButtons(PSWIZB_NEXT);
  if (CWnd* wizard = GetParent()) wizard->PostMessage(WM_COMMAND, IDC_WIZ_NEXT, 0);
}

// The low word of wParam is the result's kind and the high word its code; lParam is the detail. On
// success only the kind is recorded.
LRESULT CInstallPage::OnCheckerFinished(WPARAM wParam, LPARAM lParam) {
  m_dwResultKind = LOWORD(wParam);
  // Stopped before the message box below, whose own loop would otherwise go on delivering queue
  // ticks.
  KillTimer(IDT_CHECKER_QUEUE);
  if (m_dwResultKind == CHECKER_RESULT_SUCCESS) {
    CMxOVerovivWizard* wizard = GetWizard();
    m_nNextPage = wizard != nullptr && wizard->IsStartAfterInstall() ? IDD_FINISH_BOOT : IDD_FINISH_WEXOGAME;
  } else {
    // The cast to short brings the sign back: code -286 travels as 65250 in the high word, and
    // without the cast it would match no row of the error texts.
    m_nResultCode = static_cast<short>(HIWORD(wParam));
    m_nResultDetail = static_cast<LONG>(lParam);
    m_nNextPage = IDD_FINISH_ERROR;
    CString text;
    FormatInstallError(text, static_cast<LONG>(m_dwResultKind), m_nResultCode, m_nResultDetail);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  }
  // The result has been copied to members by now, so GetInstallError still works after the worker
  // is gone.
  m_pChecker.reset();
  MoveToNextPage();
  return 0;
}

// Only records the wish to stop. GetFileInformation and DownloadPackages read the flag later and
// pass the stop to the worker as their answer. Once confirmed, the question is not asked again.
void CInstallPage::ConfirmCancel() {
  if (m_bCancelRequested) return;
  if (AfxMessageBox(IDS_CONFIRM_STOP_INSTALL, MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
    m_bCancelRequested = TRUE;
}

void CInstallPage::EnableCancelButton(BOOL enable) {
  if (CWnd* wizard = GetParent()) {
    if (CWnd* cancel = wizard->GetDlgItem(IDCANCEL)) cancel->EnableWindow(enable);
  }
}

// Closes a started library and stops the timers while the window still exists; the base class
// comes last. KillTimer merely fails for a timer that is not running, so neither needs a test.
void CInstallPage::OnDestroy() {
  if (m_pFetch->IsLibraryStarted()) m_pFetch->Close();
  KillTimer(IDT_CHECKER_QUEUE);
  KillTimer(IDT_BUSY_TEXT);
  CBasePage::OnDestroy();
}

void CALLBACK CInstallPage::CheckerTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  // The procedure is static and has to find its page from the handle. FromHandlePermanent creates
  // no temporary object and gives null for a window MFC no longer maps, so a late tick is dropped;
  // the class test makes the cast below valid.
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (wnd == nullptr || !wnd->IsKindOf(RUNTIME_CLASS(CInstallPage))) return;
  static_cast<CInstallPage*>(wnd)->ProcessCheckerEvents();
}

// One pass over the whole queue with its lock held, handlers' message loops included; the worker
// waits on its event meanwhile and is released when the records are deleted.
void CInstallPage::ProcessCheckerEvents() {
  if (g_inCheckerEvents) return;
  g_inCheckerEvents = TRUE;
  {
    CUpdateNotifyLock lock;
    if (m_pChecker != nullptr && m_pChecker->HasNotifications()) {
      CUpdateNotifyList& queue = m_pChecker->GetNotifyList();
      POSITION position = queue.GetHeadPosition();
      while (position != nullptr) {
        // GetNext moves the position on before the record is handled.
        CUpdateNotify* record = queue.GetNext(position);
        DispatchCheckerEvent(record->m_dwType, record);
      }
      // A handler that wants to change the worker's answer must have called SetReply by now,
      // because the worker goes on after this.
      m_pChecker->ClearNotifications();
    }
  }
  g_inCheckerEvents = FALSE;
}
