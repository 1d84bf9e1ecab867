// Free functions of start-up: the single-instance test, the window class, the module's folder,
// the temporary folder.
#pragma once

#include "platform/framework.h"

// True when another copy runs; its window (or last active pop-up) is then brought to the front.
BOOL ActivatePreviousInstance(LPCSTR mutexName, LPCSTR windowClassName);

// Registers the class unless this instance already has it.
BOOL RegisterWindowClass(LPCSTR className, UINT classStyle, HCURSOR cursor, HBRUSH background,
                         HICON icon, HICON smallIcon);

// The folder of the running executable, with a trailing backslash.
void GetModuleFolder(CString& folder);
void GetModuleFilePath(LPCSTR fileName, CString& path);

// The temporary folder (GetTempPathA, 260 characters) with a trailing backslash. A failed or cut
// answer means there is none: false and an empty text, never a path relative to the current
// folder.
BOOL GetTemporaryFolder(CString& folder);
