// Non-client sizes, screen positions and dialog units (6 x 12 base units).
#pragma once

#include "platform/base/types.h"
#include "platform/ui/window_model.h"

namespace plat::ui {

struct Frame {
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels around the client area
};

// The frame a window of this style has (§ caption 20, borders 3 (+1 thick, +2 client edge), menu 20).
Frame FrameFor(DWORD style, DWORD exStyle, bool menu, bool dialog);
Frame FrameOf(const Window& w);

// The window's rectangle in screen pixels, and its client area's origin there.
RECT ScreenRect(const Window& w);
POINT ClientOrigin(const Window& w);
SIZE ClientSize(const Window& w);

// Dialog units: x and widths MulDiv(v, 6, 4), y and heights MulDiv(v, 12, 8).
int DialogX(int units);
int DialogY(int units);

// Text metric of every font: a code point below U+0080 is 6 px wide, any other 12 px; lines 12 px.
int TextWidth(const char* utf8);
inline constexpr int kLineHeight = 12;

}  // namespace plat::ui
