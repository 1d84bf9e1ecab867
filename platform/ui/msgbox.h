// Message boxes: a layer-built modal window whose buttons carry the result ids.
#pragma once

#include "platform/base/types.h"
#include "platform/ui/constants.h"

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) { return MessageBoxA(owner, text, caption, type); }
// Caption: the application name; owner: the thread's active window.
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT stringId, UINT type = MB_OK, UINT helpId = (UINT)-1);

namespace plat::ui {
// The box with the string id it came from (0 for none), for the trace.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type, UINT stringId);
}  // namespace plat::ui
