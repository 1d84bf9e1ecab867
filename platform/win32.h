// The Win32-like calls, types and constants that the installer's code is written against.
#pragma once

#include "platform/base/base.h"
#include "platform/time/time.h"
#include "platform/thread/thread.h"
#include "platform/res/res.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/shell/shell.h"
#include "platform/ui/ui.h"
#include "platform/gdi/gdi.h"
#include "platform/instance/instance.h"
#include "platform/http/http.h"
#include "platform/os/os.h"
