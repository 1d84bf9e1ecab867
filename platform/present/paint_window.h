// What a drawing presenter paints of a window: its background as WM_ERASEBKGND draws it on a
// recording DC, and per static child what WM_CTLCOLOR (CTLCOLOR_STATIC) sets up for it.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/dc.h"

namespace plat {

struct StaticPaint {
  HWND control = nullptr;
  std::vector<gdi::DrawCall> calls;   // what the handler did to the DC
  HBRUSH brush = nullptr;             // the handler's answer
  std::optional<COLORREF> brushColor; // its colour, when it is a solid brush
  bool transparent = false;           // the background mode left on the DC
  std::optional<COLORREF> textColor;  // when the handler set one
};

struct DrawList {
  bool erased = false;                 // WM_ERASEBKGND answered non-zero
  std::vector<gdi::DrawCall> background;  // client coordinates
  std::vector<StaticPaint> statics;    // in child order
};

// User-interface thread. Runs the window's own handlers (as painting does); an invalid window gives
// an empty list.
DrawList PaintWindow(HWND hwnd);

}  // namespace plat
