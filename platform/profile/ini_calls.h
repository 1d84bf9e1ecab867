// The settings-file calls. Section and key names match ignoring ASCII case; the file is written
// whole through a temporary file and a rename, created with mode 0600 by the first write. Only a
// regular file of this user counts: anything else at the name reads as no file and is never
// written (FALSE, 5).
#pragma once

#include "platform/base/types.h"

// The value (or the default, null = "") cut to size - 1 bytes; answers the bytes copied. A null
// section or key (the listing forms) answers 0 with error 87.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName);
// Missing key or empty value: the default; else the leading decimal number modulo 2^32.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
// A null value removes the key, a null key the section; CR or LF in a name or value, or '=' in a
// key: FALSE, 87.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
