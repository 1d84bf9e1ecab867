// Umbrella of ui/: queue, timers, window model, CWnd, message maps, the application, frames, menus,
// dialogs, controls, data exchange and message boxes.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/ui/browser.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/ddx.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_map.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/msgbox.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wndclass.h"
