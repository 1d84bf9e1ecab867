// Focus and activation of the window model.
#pragma once

#include "platform/ui/window_model.h"

namespace plat::ui {

// Moves the focus (WM_KILLFOCUS to the old window, WM_SETFOCUS to the new); answers the old one.
HWND SetFocusTo(HWND hwnd);
// Makes a top-level window the active one; gives it WM_SETFOCUS unless the focus is inside it.
void Activate(HWND hwnd);
// After the active window went away: the owner, else the newest visible enabled top-level window.
void ActivateAfterLoss(HWND owner);
// The focus leaves a window that is hidden or destroyed (to its parent, or to nobody).
void LoseFocusInside(HWND hwnd);
// The first visible, enabled WS_TABSTOP control below a window (depth first, child dialogs too).
HWND FirstTabStop(HWND hwnd);
// The newest visible, enabled top-level window (the thread's active window for modal owners).
HWND NewestActiveTopLevel();

}  // namespace plat::ui
