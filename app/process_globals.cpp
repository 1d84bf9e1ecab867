// One translation unit, so that construction follows this order and destruction the reverse.
#include "app/process_globals.h"

CCriticalSection g_csUpdateNotifyList;
CMxOVerovivApp theApp;
CString g_strFileInfoUrl;

CMxOVerovivApp* GetVerovivApp() { return &theApp; }
