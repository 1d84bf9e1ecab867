// The process-wide objects that exist before the framework's entry runs.
#pragma once

#include "app/mxoveroviv_app.h"
#include "platform/framework.h"

extern CCriticalSection g_csUpdateNotifyList;  // guards the install worker's notification queue
extern CMxOVerovivApp theApp;
extern CString g_strFileInfoUrl;               // the file-information URL from the login server
