/*
 * Turns recorded background calls, PNG bytes and message box types into cairo drawing on a context
 * the caller supplies. DrawBackground replays a list in recorded order, so later calls cover
 * earlier ones. Images take two steps: DecodePng yields a pixbuf the caller must release, and
 * DrawImage scales it into place. The functions keep no state between calls, but the colour
 * helpers leave their colour set as the context's source.
 */
#include "platform/present/gtk/painting.h"

#include <algorithm>
#include <variant>

#include "platform/gdi/colors.h"
#include "platform/ui/constants.h"

namespace plat::gtk {
namespace {

// The right and bottom edges are exclusive, so a rectangle from 2 to 5 covers three pixels.
void FillRect(cairo_t* cr, const RECT& r, COLORREF color) {
  SetColor(cr, color);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

}  // namespace

void SetColor(cairo_t* cr, COLORREF color) {
  cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

void DrawBackground(cairo_t* cr, const DrawList& list) {
  for (const gdi::DrawCall& call : list.background) {
    if (const auto* fill = std::get_if<gdi::FillSolidRectCall>(&call)) {
      FillRect(cr, fill->rect, fill->color);
    } else if (const auto* edge = std::get_if<gdi::Draw3dRectCall>(&call)) {
      // As the layer's memory DC draws it: the second colour owns the corners it touches.
      const RECT& r = edge->rect;
      // The top and left strips stop one pixel short. For a 10 by 10 rectangle at the origin the
      // top covers x 0 to 8, and the right strip then fills x 9 from y 0 to 9.
      FillRect(cr, RECT{r.left, r.top, r.right - 1, r.top + 1}, edge->topLeft);
      FillRect(cr, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, edge->topLeft);
      FillRect(cr, RECT{r.right - 1, r.top, r.right, r.bottom}, edge->bottomRight);
      FillRect(cr, RECT{r.left, r.bottom - 1, r.right, r.bottom}, edge->bottomRight);
    }
  }
}

GdkPixbuf* DecodePng(std::span<const std::byte> png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    image = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands out, so without this extra reference the unref below
    // would free the image before the caller gets it.
    if (image != nullptr) g_object_ref(image);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return image;
}

void DrawImage(cairo_t* cr, GdkPixbuf* image, int width, int height) {
  int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
  // An empty image would divide by zero below, and a zero scale would put the cairo context into
  // an error state.
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  cairo_save(cr);
  // A 32 by 32 image drawn at 48 by 16 is scaled by 1.5 and 0.5, so proportions are not kept. The
  // save and restore keep this scale from later drawing.
  cairo_scale(cr, static_cast<double>(width) / w, static_cast<double>(height) / h);
  gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void DrawBoxSymbol(cairo_t* cr, UINT boxType, int width, int height) {
  COLORREF disc = 0;
  const char* mark = nullptr;
  switch (boxType & MB_ICONMASK) {
    case MB_ICONSTOP: disc = RGB(0xC4, 0x2B, 0x1C); mark = "×"; break;
    case MB_ICONQUESTION: disc = RGB(0x1F, 0x5F, 0xB4); mark = "?"; break;
    case MB_ICONEXCLAMATION: disc = RGB(0xE0, 0xA0, 0x00); mark = "!"; break;
    case MB_ICONINFORMATION: disc = RGB(0x1F, 0x5F, 0xB4); mark = "i"; break;
    default: return;
  }
  double size = std::min(width, height);
  SetColor(cr, disc);
  cairo_arc(cr, width / 2.0, height / 2.0, size / 2.0, 0, 2 * G_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size * 0.7);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, mark, &extents);
  // Text is placed by its origin, not its ink, so the bearing is subtracted. With width 32, ink
  // width 10 and bearing 1, the origin is 16 - 5 - 1 = 10 and the ink runs from 11 to 21, centred
  // on 16.
  cairo_move_to(cr, width / 2.0 - extents.width / 2.0 - extents.x_bearing,
                height / 2.0 - extents.height / 2.0 - extents.y_bearing);
  cairo_show_text(cr, mark);
}

}  // namespace plat::gtk
