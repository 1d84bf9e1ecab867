/*
 * Lets the user choose a folder and keeps it in the INI file under Main, InstallPath. The
 * constructor loads the stored path, DoDataExchange moves it between m_strPath and the edit box,
 * and OnBrowse writes its choice only to the edit box. OnWizardNext therefore reads the box back
 * first, then checks the drive, creates missing folders and saves the path; -1 keeps the page open
 * and 0 lets the wizard go on.
 */
#include "wizard/folder_page.h"

#include <cstring>

#include "app/binary_download_setting.h"
#include "app/mxoveroviv_app.h"
#include "app/startup_helpers.h"
#include "util/path_text.h"
#include "wizard/mxoveroviv_wizard.h"
#include "wizard/page_ids.h"
#include "wizard/wizard_ids.h"

IMPLEMENT_DYNAMIC(CFolderPage, CBasePage)

BEGIN_MESSAGE_MAP(CFolderPage, CBasePage)
  ON_BN_CLICKED(IDC_FOLDER_BROWSE, OnBrowse)
END_MESSAGE_MAP()

namespace {
// Carries the start folder to the browser's callback, which runs on this thread.
char g_selection[MAX_PATH];

// Copies at most size - 1 bytes: a longer path is cut, never written past the buffer.
void CopyBounded(char* buffer, size_t size, const char* text) {
  strncpy(buffer, text, size - 1);
  // strncpy writes no terminator when the text fills the count: a 300-byte path leaves 259 bytes
  // in a MAX_PATH buffer, and the last byte must be set here.
  buffer[size - 1] = '\0';
}
}  // namespace

// Loading the path here and not in OnInitDialog gives GetPath a value even if the page's window is
// never created.
CFolderPage::CFolderPage() {
  CString fallback;
  GetModuleFolder(fallback);
  AppendTrailingBackslash(fallback);
  fallback += "Installer";
  GetVerovivApp()->ReadIniString(m_strPath, "Main", "InstallPath", fallback);
}

void CFolderPage::DoDataExchange(CDataExchange* pDX) {
  CBasePage::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_FOLDER_PATH, m_strPath);
}

BOOL CFolderPage::OnInitDialog() {
  CBasePage::OnInitDialog();
  return TRUE;
}

void CFolderPage::OnSetActive() {
  UpdateWizardButtons();
  if (CMxOVerovivWizard* wizard = GetWizard()) wizard->SetNextButtonText(IDS_NEXT_CAPTION);
}

void CFolderPage::OnKillActive() {}
LRESULT CFolderPage::OnWizardBack() { return 0; }
UINT CFolderPage::GetTemplateID() { return IDD_FOLDER; }

void CFolderPage::GetTitleIDs(UINT& title, UINT& subtitle) {
  title = IDS_TITLE_FOLDER;
  subtitle = IDS_SUBTITLE_FOLDER;
}

void CFolderPage::UpdateWizardButtons() {
  // Reads the control, since m_strPath still holds the older text after OnBrowse.
  CString text;
  GetDlgItemText(IDC_FOLDER_PATH, text);
  SetWizardButtons(text.IsEmpty() ? PSWIZB_BACK : (PSWIZB_BACK | PSWIZB_NEXT));
}

UINT CFolderPage::GetDriveKind(LPCSTR path) { return CBinaryDownloadSetting::GetDriveKind(path); }

// The browser takes a selection only once it is initialised; TRUE says that the last argument is a
// path and not an item list.
int CALLBACK CFolderPage::BrowseCallbackProc(HWND browser, UINT message, LPARAM, LPARAM) {
  if (message == BFFM_INITIALIZED)
    ::SendMessage(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(g_selection));
  return 0;
}

void CFolderPage::OnBrowse() {
  UpdateData(TRUE);
  char display[MAX_PATH];
  CopyBounded(g_selection, sizeof g_selection, m_strPath);
  CopyBounded(display, sizeof display, m_strPath);

  CString title;
  title.LoadString(IDS_BROWSE_TITLE);
  BROWSEINFOA info{};
  info.hwndOwner = m_hWnd;
  info.pidlRoot = nullptr;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
  info.lpfn = BrowseCallbackProc;
  info.lParam = 0;
  // Null, as after Cancel, leaves the edit box as it was. A returned item list belongs to the
  // caller and must be freed.
  if (LPITEMIDLIST chosen = SHBrowseForFolderA(&info)) {
    SHGetPathFromIDListA(chosen, display);
    CoTaskMemFree(chosen);
    SetDlgItemText(IDC_FOLDER_PATH, display);
  }
  UpdateWizardButtons();
}

LRESULT CFolderPage::OnWizardNext() {
  if (!UpdateData(TRUE)) return -1;

  const UINT kind = GetDriveKind(m_strPath);
  if (kind != DRIVE_FIXED) {
    UINT message = 0;
    switch (kind) {
      case DRIVE_UNKNOWN:
      case DRIVE_NO_ROOT_DIR: message = IDS_DRIVE_INVALID; break;
      case DRIVE_REMOVABLE:
      case DRIVE_CDROM: message = IDS_DRIVE_REMOVABLE; break;
      case DRIVE_REMOTE: message = IDS_DRIVE_REMOTE; break;
      case DRIVE_RAMDISK: message = IDS_DRIVE_RAMDISK; break;
      // Any other kind is refused without a message.
      default: break;
    }
    if (message != 0) AfxMessageBox(message, MB_ICONEXCLAMATION);
    return -1;
  }

  if (!CreateMissingFolders()) return -1;
  GetVerovivApp()->WriteIniString("Main", "InstallPath", m_strPath);
  return 0;
}

bool CFolderPage::CreateMissingFolders() {
  const char* text = m_strPath;
  // CharNextA steps over whole double-byte characters, whose second byte can equal a backslash.
  const char* separator = text;
  while (*separator != '\0' && *separator != '\\') separator = CharNextA(separator);
  if (*separator == '\0' || separator[1] == '\0') return true;  // a drive root needs no folder

  bool asked = false;
  const char* position = separator + 1;
  for (;;) {
    while (*position != '\0' && *position != '\\') position = CharNextA(position);
    // The prefix leaves out the backslash, because FindFirstFile fails on a path that ends in one.
    // For C:\Games\Wexo the passes look at C:\Games and then at C:\Games\Wexo, parents first, as
    // CreateDirectory makes one level only.
    const CString prefix(text, static_cast<int>(position - text));

    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(prefix, &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CString message;
        message.Format(IDS_FOLDER_IS_FILE, static_cast<LPCSTR>(prefix));
        AfxMessageBox(message, MB_ICONSTOP);
        return false;
      }
    } else {
      if (!asked) {
        CString question;
        question.Format(IDS_FOLDER_MISSING_CREATE, static_cast<LPCSTR>(m_strPath));
        // No is not an error here: the page moves on and the path is saved although the folder is
        // missing.
        if (AfxMessageBox(question, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return true;
        asked = true;
      }
      if (!CreateDirectoryA(prefix, nullptr)) {
        AfxMessageBox(IDS_FOLDER_CANNOT_CREATE, MB_ICONSTOP);
        return false;
      }
    }

    if (*position == '\0' || position[1] == '\0') return true;
    ++position;
  }
}
