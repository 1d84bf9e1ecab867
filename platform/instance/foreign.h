// Windows of other processes of this user: found through their window directory files, driven by
// requests over their datagram sockets.
#pragma once

#include "platform/base/types.h"

namespace plat::instance {

// Whether the handle names a window of another process (found by FindWindowA).
bool IsForeign(HWND hwnd);
// A top-level window of a live process with that class (and title, when given); null for none.
HWND FindForeign(const char* className, const char* title);

// The calls on foreign handles: requests answered by that process's user-interface thread within
// 2 s real time, else failing with error 1460.
BOOL ForeignIsWindow(HWND hwnd);
HWND ForeignLastActivePopup(HWND hwnd);
BOOL ForeignIsIconic(HWND hwnd);
BOOL ForeignShowWindow(HWND hwnd, int cmd);
BOOL ForeignSetForegroundWindow(HWND hwnd);

// Rewrites this process's directory file when its top-level windows changed (paint points).
void PublishWindows();

}  // namespace plat::instance
