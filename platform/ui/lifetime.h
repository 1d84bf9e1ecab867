// Window creation and destruction inside the model.
#pragma once

#include <string>

#include "platform/ui/cwnd.h"
#include "platform/ui/window_model.h"

namespace plat::ui {

// Makes the window of cs for object (may be null), sends WM_CREATE (-1 destroys it) and shows it
// when cs asks for WS_VISIBLE. Null on failure with the last error set.
HWND CreateWindowFor(CWnd* object, CREATESTRUCT& cs, Builtin builtin);

// Makes the window without WM_CREATE and without showing it (dialogs and controls run their own
// order); null on failure.
Window* MakeWindow(CWnd* object, const CREATESTRUCT& cs, Builtin builtin);

// A window whose WM_CREATE answered -1 goes away; the last error keeps what made the handler fail
// (a child's missing template: 1814), else 1400.
void FailCreation(HWND hwnd);

// The built-in behaviour of a class name ("Button", "Static", "Edit", "msctls_progress32",
// "#32770"), or None.
Builtin BuiltinOfClass(const char* className);

// Binds an object to a window that has none.
void Bind(Window& w, CWnd* object);
void Unbind(Window& w);

// The temporary wrapper of a window without object (CWnd::FromHandle).
CWnd* TemporaryWrapper(Window& w);

// Paths of windows destroyed while the presenter showed them, for the next paint point.
std::vector<std::string> TakeDestroyedPaths();

// Destroys every window (test reset).
void DestroyAllWindows();

}  // namespace plat::ui
