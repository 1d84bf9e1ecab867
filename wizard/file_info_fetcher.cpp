// The file-information fetch: login server, HTTP download into the application's buffer, and the
// disconnect wait, with the step line 1019 showing the progress.
#include "wizard/file_info_fetcher.h"

#include <memory>

#include "app/binary_download_setting.h"
#include "app/mxoveroviv_app.h"
#include "app/process_globals.h"
#include "net/http_memory_session.h"
#include "platform/base/crt.h"
#include "util/deployment.h"
#include "util/idle_message_loop.h"
#include "wizard/install_ids.h"
#include "wizard/install_page.h"
#include "wizard/mxoveroviv_wizard.h"

namespace {

// Codes of the fetch, answered to the worker with detail 0.
constexpr int kCodeNoLibrary = -200;
// An immediate failure of Connect gives this code; a connection that fails, drops or is given up
// while waiting gives the next one.
constexpr int kCodeConnectCall = -199;
constexpr int kCodeConnectFailed = -198;
constexpr int kCodeConnectionLost = -197;
constexpr int kCodeRequestNotSent = -196;
constexpr int kCodeReplyAbandoned = -195;
constexpr int kCodeWindowOrQuit = -194;
constexpr int kCodeFilesUpdated = -193;
constexpr int kCodeNoService = -192;
constexpr int kCodeMaintenance = -191;
constexpr int kCodeBusy = -190;
constexpr int kCodeOddResult = -189;
constexpr int kCodeUnusableReply = -188;
constexpr int kCodeDownloadFailed = -187;
constexpr int kCodeNoGameFolder = -180;

// Request 23: where the current file information lies.
constexpr DWORD kRequestSelector = 2000203;
constexpr DWORD kRequestItem = 30001;

constexpr int kPassMs = 500;
constexpr DWORD kResponseLimitSeconds = 60;
// The largest file information the download accepts.
constexpr DWORD kMostFileInfoBytes = 0xA00000;

constexpr char kLoginSection[] = "Login";
constexpr char kServerEntry[] = "Server";

// A result not named here becomes -189, so an unexpected value ends the fetch as a failure; only
// LOGIN_RESULT_URL lets the download begin.
int CodeOfLoginResult(LONG result) {
  switch (result) {
    case LOGIN_RESULT_URL:
      return 0;
    case LOGIN_RESULT_UPDATED:
      return kCodeFilesUpdated;
    case LOGIN_RESULT_NO_SERVICE:
      return kCodeNoService;
    case LOGIN_RESULT_MAINTENANCE:
      return kCodeMaintenance;
    case LOGIN_RESULT_BUSY:
      return kCodeBusy;
    case LOGIN_RESULT_UNUSABLE:
      return kCodeUnusableReply;
    default:
      return kCodeOddResult;
  }
}

}  // namespace

LPCSTR CFileInfoFetcher::GetDefaultLoginHost() { return deployment::kDefaultLoginHost; }
WORD CFileInfoFetcher::GetDefaultLoginPort() { return deployment::kDefaultLoginPort; }

// Splits the profile text at its first colon and drops whatever follows a second one:
// "alpha:9081:5" gives host alpha and port 9080. The defaults are set first, so "alpha", "alpha:"
// and "alpha::5" keep the default port, and a blank entry keeps both defaults. ":9081" is taken
// whole as the host.
void CFileInfoFetcher::GetLoginServer(CString& host, WORD& port) {
  host = GetDefaultLoginHost();
  port = GetDefaultLoginPort();
  CString value = AfxGetApp()->GetProfileString(kLoginSection, kServerEntry, GetDefaultLoginHost());
  value.Trim();
  if (value.IsEmpty()) return;

  // A colon in the first place is part of the host.
  const int colon = value.Find(':');
  if (colon <= 0) {
    host = value;
    return;
  }
  host = value.Left(colon);
  host.TrimRight();
  const CString rest = value.Mid(colon + 1);
  CString portText;
  if (!rest.IsEmpty() && rest[0] != ':') {
    const int end = rest.Find(':', 1);
    portText = end < 0 ? rest : rest.Left(end);
  }
  if (portText.IsEmpty()) return;
  port = static_cast<WORD>(crt_atoi(portText));
  // The ports of the servers' other services lead to the login service below them.
  if (port == 9081) port = 9080;
  if (port == 9071) port = 9070;
}

// Each step runs only while the code is still 0, so the first failure is the one kept. The
// disconnect wait comes after a failed step too, and if it is broken off its -194 replaces the
// earlier code, even a success with the buffer already filled.
int CFileInfoFetcher::GetFileInformation(CInstallPage& page) {
  page.SetBoldFont(IDC_STEP_FILE_INFO);
  page.StartBusyText(IDC_STEP_FILE_INFO, IDS_STEP_FILE_INFO_BUSY);
  // A library that is already running is reused. If the start fails there is no connection to wait
  // for, so this return skips the disconnect.
  if (!CFenSocket::IsLibraryStarted() && !m_loginSocket.Start()) {
    page.StopBusyText();
    return kCodeNoLibrary;
  }

  const HWND window = page.GetSafeHwnd();
  CIdleMessageLoop loop;
  CHTTPMemorySession session;
  CString host;
  WORD port = 0;
  GetLoginServer(host, port);

  int code = 0;
  CString gameFolder;
  if (!GetVerovivApp()->GetGameFolder(gameFolder)) code = kCodeNoGameFolder;
  if (code == 0) code = ConnectAndWait(page, loop, window, host, port);
  if (code == 0) code = RequestAndWait(page, loop, window);
  if (code == 0) code = DownloadFileInformation(page, session);

  // Also after a success: the page cannot go on while the connection lingers.
  if (!WaitForDisconnect(page)) code = kCodeWindowOrQuit;
  page.StopBusyText();
  if (code == 0) {
    CString done;
    done.LoadString(IDS_STEP_FILE_INFO_DONE);
    page.SetDlgItemText(IDC_STEP_FILE_INFO, done);
  }
  return code;
}

int CFileInfoFetcher::ConnectAndWait(CInstallPage& page, CIdleMessageLoop& loop, HWND window, LPCSTR host,
                                     WORD port) {
  // Set before Connect, so a state left by an earlier fetch cannot end this wait and a change made
  // during the call is not overwritten.
  g_loginState = LOGIN_STATE_CONNECTING;
  g_loginError = FALSE;
  if (m_loginSocket.Connect(host, port) != 0) return kCodeConnectCall;
  page.StartResponseTimer();
  do {
    m_loginSocket.Poll(1);
    const BOOL quit = loop.Run(kPassMs);
    // Tested before the window check, so a lost connection is reported as -198 even when the
    // window went in the same pass.
    if (g_loginError || !m_loginSocket.IsConnected()) return kCodeConnectFailed;
    if (!page.CheckResponseTimeout(kResponseLimitSeconds)) return kCodeConnectFailed;
    if (!::IsWindow(window) || quit) return kCodeWindowOrQuit;
  } while (g_loginState == LOGIN_STATE_CONNECTING);
  return g_loginState == LOGIN_STATE_CONNECTED ? 0 : kCodeConnectFailed;
}

int CFileInfoFetcher::RequestAndWait(CInstallPage& page, CIdleMessageLoop& loop, HWND window) {
  g_loginError = FALSE;
  // Must be WAITING before the request goes out: the loop below ends as soon as the result is
  // anything else.
  g_loginResult = LOGIN_RESULT_WAITING;
  if (!m_loginSocket.RequestFile(kRequestSelector, kRequestItem, 0)) return kCodeRequestNotSent;
  loop.ResetIdle();
  page.StartResponseTimer();
  do {
    m_loginSocket.Poll(1);
    const BOOL quit = loop.Run(kPassMs);
    // The connection was already up here, so its loss gets -197 instead of the connect wait's
    // -198, and giving up the wait gets -195.
    if (g_loginError || !m_loginSocket.IsConnected()) return kCodeConnectionLost;
    if (!page.CheckResponseTimeout(kResponseLimitSeconds)) return kCodeReplyAbandoned;
    if (!::IsWindow(window) || quit) return kCodeWindowOrQuit;
  } while (g_loginResult == LOGIN_RESULT_WAITING);
  return CodeOfLoginResult(g_loginResult);
}

// Blocks the window until the transfer ends: the download does not pump messages.
int CFileInfoFetcher::DownloadFileInformation(CInstallPage& page, CHTTPMemorySession& session) {
  // Without a proxy in the settings, or without a wizard, the download goes direct. The system
  // proxy uses the preconfigured access with no account from here; only the user's own proxy
  // passes server text, name and password.
  DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
  LPCSTR proxy = nullptr;
  LPCSTR user = nullptr;
  LPCSTR password = nullptr;
  CMxOVerovivWizard* wizard = page.GetWizard();
  const CBinaryDownloadSetting* setting = wizard != nullptr ? wizard->GetDownloadSetting() : nullptr;
  if (setting != nullptr && setting->IsProxyUsed()) {
    if (setting->IsSystemProxy()) {
      accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    } else {
      accessType = INTERNET_OPEN_TYPE_PROXY;
      proxy = setting->GetProxyServerText();
      user = setting->GetProxyUser();
      password = setting->GetProxyPassword();
    }
  }

  std::unique_ptr<BYTE[]> buffer;
  try {
    // The room is 10 MiB (0xA00000 bytes). A failed allocation throws an MFC exception, which is
    // deleted here and turned into -187.
    buffer.reset(new (afx) BYTE[kMostFileInfoBytes]);
  } catch (CException* e) {
    e->Delete();
    return kCodeDownloadFailed;
  }
  // Goes in as the room in the buffer and comes back as the number of bytes received.
  DWORD size = kMostFileInfoBytes;
  if (session.Download(g_strFileInfoUrl, accessType, proxy, user, password, buffer.get(), &size) != 0)
    return kCodeDownloadFailed;
  CMxOVerovivApp* app = GetVerovivApp();
  // Reached only after a successful download, so a failed one leaves the application's buffer
  // untouched.
  app->AllocBuffer(size);
  app->AppendBuffer(buffer.get(), size);
  return 0;
}

// Polls at least once before it judges, so the disconnect can make progress. The stop conditions
// are tested before the success, so a quit in the pass that also closes the connection still gives
// FALSE. A connection still being set up counts as open, which covers a connect wait that was
// given up.
BOOL CFileInfoFetcher::WaitForDisconnect(CInstallPage& page) {
  m_loginSocket.Disconnect();
  page.StartResponseTimer();
  CIdleMessageLoop loop;
  const HWND window = page.GetSafeHwnd();
  for (;;) {
    m_loginSocket.Poll(1);
    const BOOL quit = loop.Run(kPassMs);
    if (!page.CheckResponseTimeout(kResponseLimitSeconds)) return FALSE;
    if (!::IsWindow(window) || quit) return FALSE;
    if (!m_loginSocket.IsConnectingOrConnected()) return TRUE;
  }
}

BOOL CFileInfoFetcher::IsLibraryStarted() { return CFenSocket::IsLibraryStarted(); }

// Closes the connection, cleans up its context and stops the library.
void CFileInfoFetcher::Close() { m_loginSocket.Close(); }

std::unique_ptr<IFileInfoFetch> CreateFileInfoFetch() { return std::make_unique<CFileInfoFetcher>(); }
