/*
 * Tells start-up whether another copy runs, makes sure the window class is there, and works out
 * the module and temporary folders. ActivatePreviousInstance must run before this process creates
 * the mutex, or it would find its own. The window class must be registered before the frame is
 * made.
 */
#include "app/startup_helpers.h"

#include "util/path_text.h"

BOOL ActivatePreviousInstance(LPCSTR mutexName, LPCSTR windowClassName) {
  HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, mutexName);
  if (mutex == nullptr) return FALSE;
  if (windowClassName != nullptr) {
    HWND found = FindWindowA(windowClassName, nullptr);
    if (found != nullptr) {
      // The pop-up may be a message box that blocks the main window, so it, not the frame, gets
      // the foreground.
      HWND popup = GetLastActivePopup(found);
      if (IsIconic(found)) ShowWindow(found, SW_RESTORE);
      SetForegroundWindow(popup);
    }
  }
  CloseHandle(mutex);
  return TRUE;
}

BOOL RegisterWindowClass(LPCSTR className, UINT classStyle, HCURSOR cursor, HBRUSH background,
                         HICON icon, HICON smallIcon) {
  HINSTANCE instance = AfxGetInstanceHandle();
  WNDCLASSEXA existing{};
  existing.cbSize = 48;
  if (GetClassInfoExA(instance, className, &existing)) return TRUE;

  WNDCLASSEXA wc{};
  wc.cbSize = 48;  // the record's size in the 32-bit program; the layer does not check it
  wc.style = classStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = className;
  wc.hIconSm = smallIcon;
  return RegisterClassExA(&wc) != 0;
}

void GetModuleFolder(CString& folder) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(AfxGetInstanceHandle(), path, MAX_PATH);
  folder = path;
  // "C:\Games\a.exe" has its last backslash at 8, so Left(9) keeps "C:\Games\"; with no backslash,
  // -1 gives an empty text.
  int slash = folder.ReverseFind('\\');
  folder = folder.Left(slash + 1);
}

void GetModuleFilePath(LPCSTR fileName, CString& path) {
  GetModuleFolder(path);
  path += fileName;
}

BOOL GetTemporaryFolder(CString& folder) {
  folder.Empty();
  char temp[MAX_PATH] = {};
  DWORD length = GetTempPathA(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH || temp[0] == '\0') return FALSE;
  folder = temp;
  AppendTrailingBackslash(folder);
  return TRUE;
}
