/*
 * Computes window frames, client areas and text widths from fixed sizes instead of asking a real
 * desktop. FrameFor turns style bits into border widths, and the position and size functions build
 * on it. Screen positions are found by climbing from a child through its parents' client origins
 * up to the top-level window, because a child's rectangle is relative to its parent's client area.
 */
#include "platform/ui/geometry.h"

#include <cstring>

#include "platform/base/crt.h"
#include "platform/ui/constants.h"
#include "platform/ui/window_calls.h"

namespace plat::ui {
namespace {

constexpr int kCaption = 20;
constexpr int kBorder = 3;
constexpr int kThickExtra = 1;
constexpr int kClientEdgeExtra = 2;
constexpr int kMenuBar = 20;
constexpr int kDefaultScreenWidth = 1280;
constexpr int kDefaultScreenHeight = 1024;

SIZE g_screen{kDefaultScreenWidth, kDefaultScreenHeight};

}  // namespace

SIZE ScreenSize() { return g_screen; }
void SetScreenSize(int width, int height) { g_screen = SIZE{width, height}; }

// Borders add up: WS_OVERLAPPEDWINDOW with WS_EX_CLIENTEDGE has 3 + 1 + 2 = 6 pixels on each side
// and 6 + 20 = 26 on top, before a menu.
Frame FrameFor(DWORD style, DWORD exStyle, bool menu, bool dialog) {
  Frame f;
  int border = 0;
  if ((style & (WS_BORDER | WS_DLGFRAME)) != 0 || (dialog && (style & DS_MODALFRAME) != 0) ||
      (exStyle & WS_EX_DLGMODALFRAME) != 0)
    border = kBorder;
  if ((style & WS_THICKFRAME) != 0) border += kThickExtra;
  if ((exStyle & WS_EX_CLIENTEDGE) != 0) border += kClientEdgeExtra;
  f.left = f.right = f.top = f.bottom = border;
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME; one of them alone gives a border
  // but no caption, hence the comparison with the whole mask.
  if ((style & WS_CAPTION) == WS_CAPTION) f.top += kCaption;
  if (menu) f.top += kMenuBar;
  return f;
}

Frame FrameOf(const Window& w) {
  bool dialog = w.builtin == Builtin::Dialog || w.builtin == Builtin::MessageBox || w.builtin == Builtin::Browser;
  // A control-style dialog inside another window has no frame.
  if (dialog && (w.style & DS_CONTROL) != 0 && IsChildStyle(w.style)) return Frame{};
  return FrameFor(w.style, w.exStyle, w.menu != nullptr && !IsChildStyle(w.style), dialog);
}

// Calls ClientOrigin for the parent, which calls back here, so each level adds its own offset and
// frame.
RECT ScreenRect(const Window& w) {
  if (IsTopLevel(w)) return w.rect;
  Window* parent = Peek(w.parent);
  if (parent == nullptr) return w.rect;
  POINT o = ClientOrigin(*parent);
  return RECT{w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

POINT ClientOrigin(const Window& w) {
  RECT r = ScreenRect(w);
  Frame f = FrameOf(w);
  return POINT{r.left + f.left, r.top + f.top};
}

SIZE ClientSize(const Window& w) {
  Frame f = FrameOf(w);
  int cx = (w.rect.right - w.rect.left) - f.left - f.right;
  int cy = (w.rect.bottom - w.rect.top) - f.top - f.bottom;
  // A window smaller than its frame has an empty client area, not a negative one.
  return SIZE{cx < 0 ? 0 : cx, cy < 0 ? 0 : cy};
}

// 50 units become 75 pixels, across and down alike, since both ratios are 3 to 2.
int DialogX(int units) { return MulDiv(units, 6, 4); }
int DialogY(int units) { return MulDiv(units, 12, 8); }

// Counts lead bytes and skips continuation bytes (10xxxxxx), so "a" followed by a two-byte
// character is 6 + 12 = 18 pixels. The text must not be null.
int TextWidth(const char* utf8) {
  int width = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0; ++p) {
    if (*p < 0x80) width += 6;
    else if ((*p & 0xC0) != 0x80) width += 12;  // a lead byte starts one wide character
  }
  return width;
}

}  // namespace plat::ui

using namespace plat::ui;

// The reverse of ClientSize: with WS_CAPTION alone, (0, 0, 100, 100) becomes (-3, -23, 103, 103).
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (rect == nullptr) return FALSE;
  Frame f = FrameFor(style, exStyle, menu != FALSE, (style & DS_MODALFRAME) != 0);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

int GetSystemMetrics(int index) {
  SIZE screen = ScreenSize();
  // The frame, caption and menu values repeat the constants at the top of the file; change both
  // together, or windows and callers' sums disagree.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return screen.cx;
    case SM_CYSCREEN: return screen.cy;
    case SM_CYFULLSCREEN: return screen.cy - 20;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    // An index outside the list is reported as fatal instead of being answered with a made-up
    // size.
    default: Fatal("GetSystemMetrics index " + std::to_string(index) + " is not supported");
  }
}
