// The per-thread last error and the Windows numbers the layer sets, with the errno tables.
#pragma once

#include "platform/base/types.h"

#define ERROR_SUCCESS 0u
#define NO_ERROR 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SAME_DEVICE 17u
#define ERROR_NOT_READY 21u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_BAD_NETPATH 53u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_BAD_EXE_FORMAT 193u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_MORE_DATA 234u
#define ERROR_BADDB 1009u  // the registry store cannot be used
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_TIMEOUT 1460u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u

DWORD GetLastError() noexcept;
void SetLastError(DWORD error) noexcept;

namespace plat {

// The Windows number for a failed system call's errno. ENOENT is 2 when the parent folder of
// hostPath exists, else 3 (2 without a path). EEXIST gives 183; a "create new" caller turns it
// into 80 itself.
DWORD ErrorFromErrno(int err, const char* hostPathOrNull) noexcept;

// The CFileException cause for a failed system call's errno.
UINT FileCauseFromErrno(int err) noexcept;

// Sets the last error from errno (and the path) and answers the number set.
DWORD SetLastErrorFromErrno(int err, const char* hostPathOrNull = nullptr) noexcept;

}  // namespace plat
