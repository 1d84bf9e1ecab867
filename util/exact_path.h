// The full form of a path with every component spelled as its directory entry stores it.
#pragma once

#include "platform/base/types.h"

// Fills buffer (MAX_PATH bytes) and answers its length; 0 (and "") when the path cannot be made
// full, when any component is not found, for a bare root, and when the result would not fit.
int GetExactPathName(LPCSTR path, LPSTR buffer);
