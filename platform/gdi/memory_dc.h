// The Win32-like calls that make and end memory device contexts; what they draw is CDC's.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/dc.h"

// A memory DC owned by the layer until DeleteDC; hdc may be null (the screen) or any live DC.
HDC CreateCompatibleDC(HDC hdc);
// Ends a DC of CreateCompatibleDC; FALSE (ERROR_INVALID_HANDLE) for any other handle.
BOOL DeleteDC(HDC hdc);
// The screen's DC, for a null window only: a memory DC with its own bitmap of the screen size.
HDC GetDC(HWND hwnd);
// Ends a DC of GetDC: 1, or 0 for any other handle.
int ReleaseDC(HWND hwnd, HDC hdc);
