// Wrapping a text to a width at character boundaries and measuring the result.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"
#include "platform/gdi/font.h"

// Breaks the text before every character that would pass maxWidth (no limit when it is 0 or less)
// and keeps its own line feeds; wrapped gets the broken text, rect (left and top 0) the widest line
// and the sum of the line heights, measured with font on the screen's DC. A character wider than
// maxWidth gets a line of its own, even at the start, where that leaves an empty first line of
// height 0.
void MeasureWrappedText(LPCSTR text, CFont* font, CRect& rect, CString& wrapped, int maxWidth);
