// Inside gdi/: what a memory DC draws on, and the pixel operations its calls share.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "platform/gdi/pixels.h"

class CDC;

namespace plat::gdi {

struct MemorySurface {
  HBITMAP selected = nullptr;       // answered as the old bitmap by the next SelectObject
  std::shared_ptr<Pixels> pixels;   // the selected bitmap's pixels
  HBITMAP own = nullptr;            // the screen DC's own bitmap, dropped with the DC
};

// Fills the part of the rectangle that lies on the bitmap.
void FillPixels(Pixels& pixels, const RECT& rect, COLORREF color);

// The layer's own access to a DC's surface.
struct DcAccess {
  // Selects a bitmap the DC owns and drops with itself (GetDC(NULL)).
  static void AdoptOwnBitmap(CDC& dc, HBITMAP bitmap);
};

}  // namespace plat::gdi
