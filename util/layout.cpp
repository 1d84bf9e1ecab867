/*
 * Does integer geometry for centring and shrinking, with sizes below 1 answered by zeros or an
 * empty rectangle before any division.
 */
#include "util/layout.h"

#include "platform/base/crt.h"

void CenterSpans(int a, int b, int& firstA, int& firstB, int& lastA, int& lastB) {
  firstA = firstB = lastA = lastB = 0;
  if (a < 1 || b < 1) return;
  // With a = 10 and b = 4, a's span is 3 to 6 and b's is 0 to 3; both ends are inclusive.
  if (a >= b) {
    firstA = (a - b) / 2;
    lastA = firstA + b - 1;
    lastB = b - 1;
  } else {
    firstB = (b - a) / 2;
    lastA = a - 1;
    lastB = firstB + a - 1;
  }
}

CSize FitSizeKeepAspect(int w, int h, int maxWidth, int maxHeight) {
  if (w < 1 || h < 1 || maxWidth < 1 || maxHeight < 1) return CSize(0, 0);
  if (w <= maxWidth && h <= maxHeight) return CSize(w, h);
  double widthRatio = static_cast<double>(w) / maxWidth;
  double heightRatio = static_cast<double>(h) / maxHeight;
  // The larger ratio is the tighter side: 200 x 100 in 50 x 50 gives ratios 4 and 2, so the result
  // is 50 x 25.
  if (heightRatio > widthRatio) return CSize(MulDiv(w, maxHeight, h), maxHeight);
  return CSize(maxWidth, MulDiv(h, maxWidth, w));
}

namespace {

// One axis: the size centred in [start, end) when that is larger, else [start, end) itself.
void CenterAxis(LONG& start, LONG& end, LONG size) {
  // Widened first, since the distance between two extreme coordinates can exceed a LONG.
  long long extent = static_cast<long long>(end) - start;
  if (extent <= size) return;
  start = static_cast<LONG>(start + (extent - size) / 2);
  end = start + size;
}

}  // namespace

CRect CenterSizeInRect(const CRect& rect, const CSize& size) {
  if (rect.IsRectEmpty() || size.cx < 1 || size.cy < 1) return CRect();
  CRect result = rect;
  CenterAxis(result.left, result.right, size.cx);
  CenterAxis(result.top, result.bottom, size.cy);
  return result;
}
