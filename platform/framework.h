// The framework-like classes (CString, CWnd, CDialog, CWinApp, ...) of the installer's code.
#pragma once

#include "platform/win32.h"
