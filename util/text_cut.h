// Cutting a text after a number of characters, a multibyte UTF-8 character counting as one.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// Cuts the text after its n-th character and answers TRUE; a text of n characters or fewer stays
// and answers FALSE. A byte that starts no complete UTF-8 sequence is a character of its own.
BOOL TruncateStringDBCS(CString& text, int n);
