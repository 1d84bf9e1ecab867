// The built-in behaviour of the control classes and their creation from dialog templates.
#pragma once

#include "platform/res/resources.h"
#include "platform/ui/window_model.h"

namespace plat::ui {

// Handles the control messages of w's class; false leaves the message to the common behaviour.
bool ControlProc(Window& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
// A click: an auto check box toggles, an auto radio checks itself and unchecks its group, then the
// parent gets WM_COMMAND(MAKEWPARAM(id, BN_CLICKED), hwnd).
void ClickButton(HWND button);
// The button's type (BS_TYPEMASK bits).
inline DWORD ButtonType(const Window& w) { return w.style & 0xF; }
Window* CreateControl(Window& dialog, const plat::res::DialogItem& item, HFONT font);

}  // namespace plat::ui
