// A memory DC with its own bitmap, for the gdi tests.
#pragma once

#include "platform/gdi/gdi.h"

namespace gditest {

inline COLORREF Marked(int x, int y) { return RGB(10 + x, 20 + y, 7); }

class Surface {
 public:
  Surface(int width, int height, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, width, height);
    old_ = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, fill);
  }
  ~Surface() { dc.SelectObject(old_); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Every pixel its own colour, Marked(x, y).
  void Mark() {
    BITMAP info{};
    bitmap.GetBitmap(&info);
    for (int y = 0; y < info.bmHeight; ++y)
      for (int x = 0; x < info.bmWidth; ++x) dc.SetPixel(x, y, Marked(x, y));
  }

  CBitmap bitmap;  // declared first: it outlives the DC it is selected into
  CDC dc;

 private:
  CBitmap* old_ = nullptr;
};

}  // namespace gditest
