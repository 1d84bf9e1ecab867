// The text of an install result (kind, code, detail), as the install page and the error page
// show it.
#pragma once

#include "platform/framework.h"

BOOL FormatInstallError(CString& text, LONG kind, LONG code, LONG detail);
