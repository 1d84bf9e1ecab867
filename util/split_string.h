// Splitting a text at a separator text.
#pragma once

#include <vector>

#include "platform/base/cstring.h"

// Every part between separators, in order: two separators in a row give an empty part, the empty
// text gives one empty part. An empty separator gives the whole text as the one part.
std::vector<CString> SplitString(const CString& text, const CString& separator);
