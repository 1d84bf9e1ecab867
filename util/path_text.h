// Folder texts as the program builds them: Windows-shaped, backslash-separated.
#pragma once

#include "platform/base/cstring.h"

// Appends a backslash unless the text's last backslash is already its last character,
// so an empty text stays empty.
void AppendTrailingBackslash(CString& folder);

// Removes one trailing backslash when the text ends with one.
void StripTrailingBackslash(CString& folder);
