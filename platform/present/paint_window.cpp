/*
 * Runs a window's own paint handlers against recording DCs and collects what they did. The
 * background pass comes first, then one pass for each static child, each on a DC of its own so
 * that recorded calls do not mix.
 */
#include "platform/present/paint_window.h"

#include "platform/gdi/colors.h"
#include "platform/gdi/objects.h"
#include "platform/ui/constants.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_model.h"

namespace plat {

DrawList PaintWindow(HWND hwnd) {
  DrawList list;
  if (ui::Peek(hwnd) == nullptr) return list;
  {
    CDC dc;
    list.erased = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0) != 0;
    list.background = dc.Calls();
  }
  // Looked up again because the erase handler may have destroyed the window; what it drew is still
  // returned.
  ui::Window* w = ui::Peek(hwnd);
  if (w == nullptr) return list;
  // The handlers may change the window's children; walk a copy and skip what went away.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) {
    ui::Window* c = ui::Peek(child);
    if (c == nullptr || c->builtin != ui::Builtin::Static) continue;
    CDC dc;
    StaticPaint paint;
    paint.control = child;
    LRESULT answer =
        SendMessageA(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), reinterpret_cast<LPARAM>(child));
    paint.brush = reinterpret_cast<HBRUSH>(answer);
    if (paint.brush != nullptr) paint.brushColor = gdi::BrushColor(paint.brush);
    paint.calls = dc.Calls();
    paint.transparent = dc.GetBkMode() == TRANSPARENT;
    // The handler may set the colour more than once; the last call wins, as it would on a real DC.
    for (const gdi::DrawCall& call : paint.calls)
      if (const auto* text = std::get_if<gdi::SetTextColorCall>(&call)) paint.textColor = text->color;
    list.statics.push_back(std::move(paint));
    if (ui::Peek(hwnd) == nullptr) break;
  }
  return list;
}

}  // namespace plat
