// Dialog 138: its set-up, the one-second countdown to the automatic Retry, and its buttons.
#include "wizard/retry_cancel_dialog.h"

#include "app/resource_ids.h"
#include "wizard/download_run_ids.h"

IMPLEMENT_DYNAMIC(CRetryCancelDialog, CDialog)

BEGIN_MESSAGE_MAP(CRetryCancelDialog, CDialog)
  ON_WM_TIMER()
  ON_BN_CLICKED(IDC_RETRY, OnRetry)
END_MESSAGE_MAP()

namespace {

constexpr UINT kCountdownTickMs = 1000;
// Retry comes by itself once more than this many whole seconds have passed.
constexpr DWORD kAnswerLimitSeconds = 60;

}  // namespace

// The message is kept as a member because the control that shows it exists only once the dialog is
// created.
CRetryCancelDialog::CRetryCancelDialog(LPCSTR message, CWnd* pParent)
    : CDialog(IDD_RETRY_CANCEL, pParent), m_strMessage(message) {}

CRetryCancelDialog::~CRetryCancelDialog() = default;

void CRetryCancelDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_RETRY_MESSAGE, m_strMessage);
}

BOOL CRetryCancelDialog::OnInitDialog() {
  // The base class runs the data exchange that puts m_strMessage into its control.
  CDialog::OnInitDialog();
  CString title;
  title.LoadString(IDS_APP_TITLE);
  SetWindowText(title);
  if (CWnd* icon = GetDlgItem(IDC_RETRY_ICON))
    icon->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(::LoadIcon(nullptr, IDI_WARNING)));
  // The timer only prompts a check; the stopwatch measures the time, so late or dropped ticks do
  // not add up to a longer wait.
  SetTimer(IDT_RETRY_COUNTDOWN, kCountdownTickMs, nullptr);
  m_stopwatch.Start();
  return TRUE;
}

void CRetryCancelDialog::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_RETRY_COUNTDOWN) {
    CDialog::OnTimer(nIDEvent);
    return;
  }
  // At 60 whole seconds the dialog still waits; it closes on the first tick that reads 61.
  if (m_stopwatch.GetElapsedSeconds() > kAnswerLimitSeconds) {
    KillTimer(IDT_RETRY_COUNTDOWN);
    EndDialog(IDRETRY);
  }
}

// Ends with IDRETRY instead of IDOK, so a caller of DoModal has one value to test for Enter, the
// button and the timeout.
void CRetryCancelDialog::OnOK() { EndDialog(IDRETRY); }
void CRetryCancelDialog::OnCancel() { EndDialog(IDCANCEL); }
void CRetryCancelDialog::OnRetry() { EndDialog(IDRETRY); }
