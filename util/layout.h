// Layout helpers: centring one span in another, fitting a size into a box, centring a size in a
// rectangle.
#pragma once

#include "platform/base/types.h"

// The first and last index, in a and in b, where the shorter of the lengths lies centred in the
// longer (all 0 when either length is below 1).
void CenterSpans(int a, int b, int& firstA, int& firstB, int& lastA, int& lastB);

// w x h unchanged when it fits W x H, else scaled down to touch the box on the tighter side with its
// aspect kept; 0 x 0 when any of the four is below 1.
CSize FitSizeKeepAspect(int w, int h, int maxWidth, int maxHeight);

// The size centred on each axis where the rectangle is larger, the rectangle's own edges where it is
// not; the empty rectangle for an empty rectangle or a size below 1 on either axis.
CRect CenterSizeInRect(const CRect& rect, const CSize& size);
