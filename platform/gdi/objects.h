// The GDI object table behind HFONT, HBRUSH and HBITMAP: what each handle describes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/font.h"

namespace plat::gdi {

enum class ObjectKind { Font, SolidBrush, PatternBrush, Bitmap };

class Pixels;

// Deletes a wrapper object of FromHandle without deleting the handle it wraps.
struct Detaching {
  void operator()(CGdiObject* object) const {
    object->Detach();
    delete object;
  }
};

HFONT NewFont(const LOGFONT& font);
const LOGFONT* FontRecord(HFONT font);
bool FontIsBold(HFONT font);
// A dialog template's font: its face, height -MulDiv(points, 96, 72), weight 400.
HFONT CreateTemplateFont(const char* face, short points);
void DeleteFontHandle(HFONT font);

HBRUSH NewSolidBrush(COLORREF color);
HBRUSH NewPatternBrush(std::vector<BYTE> packed);
std::optional<COLORREF> BrushColor(HBRUSH brush);
const std::vector<BYTE>* BrushPattern(HBRUSH brush);
HBRUSH SysColorBrush(int index);

HBITMAP NewBitmap(std::shared_ptr<Pixels> pixels);
// A bitmap the caller cannot delete (a DC's own); the layer drops it with DropStockObject.
HBITMAP NewStockBitmap(std::shared_ptr<Pixels> pixels);
void DropStockObject(void* handle);
std::shared_ptr<Pixels> BitmapPixels(HBITMAP bitmap);
// The read-only 1 x 1 bitmap every new memory DC starts with.
HBITMAP DefaultBitmap();

// Deletes any object; false for an unknown or stock handle and for a bitmap still selected into
// a DC.
bool DeleteHandle(void* handle);
bool IsLiveObject(void* handle);
std::size_t LiveObjectCount();

}  // namespace plat::gdi
