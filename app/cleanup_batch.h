// The self-deleting clean-up script "zqlcinst.bat" that removes the installer's executable after
// the last wizard page.
#pragma once

#include "platform/framework.h"

BOOL WriteCleanupBatch();
BOOL RunCleanupBatch();

// The script's full path: the temporary folder with "zqlcinst.bat"; false when there is no
// temporary folder.
BOOL GetCleanupBatchPath(CString& path);
