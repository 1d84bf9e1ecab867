// Umbrella of fs/: path translation, drive table, special folders, CFile and CMemFile, the file,
// folder and disk calls.
#pragma once

#include "platform/fs/cfile.h"
#include "platform/fs/drive_table.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/fs_types.h"
#include "platform/fs/path.h"
#include "platform/fs/roots.h"
#include "platform/fs/special_folders.h"
