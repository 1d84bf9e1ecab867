// Drawing with cairo what the layer describes: a window's recorded background and its statics'
// colours, icons from the resources' PNG images, and the symbols of message boxes.
#pragma once

#include <gtk/gtk.h>

#include <span>

#include "platform/base/types.h"
#include "platform/present/paint_window.h"

namespace plat::gtk {

void SetColor(cairo_t* cr, COLORREF color);
// The recorded calls of WM_ERASEBKGND, in client coordinates.
void DrawBackground(cairo_t* cr, const DrawList& list);

// The image of a PNG, or null when there is none or it does not decode. Owned by the caller.
GdkPixbuf* DecodePng(std::span<const std::byte> png);
// The image scaled into the rectangle at its origin.
void DrawImage(cairo_t* cr, GdkPixbuf* image, int width, int height);
// The symbol a message box of this type shows (MB_ICON* bits); nothing for none.
void DrawBoxSymbol(cairo_t* cr, UINT boxType, int width, int height);

}  // namespace plat::gtk
