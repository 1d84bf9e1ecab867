/*
 * Keeps fonts, brushes and bitmaps as records in one mutex-guarded table keyed by handle value.
 * The New functions fill a record and pass it to Add; the readers go through WithObject and answer
 * null or empty when the handle is unknown or of another kind. Stock records are shared or
 * layer-owned: DeleteHandle refuses them and only DropStockObject removes them.
 */
#include "platform/gdi/objects.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/crt.h"
#include "platform/base/fatal.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/pixels.h"

namespace plat::gdi {
namespace {

// One record type serves all kinds; kind tells which of font, color, pattern and pixels has
// meaning.
struct Object {
  ObjectKind kind = ObjectKind::Font;
  LOGFONT font{};
  COLORREF color = 0;
  std::vector<BYTE> pattern;
  std::shared_ptr<Pixels> pixels;
  bool stock = false;
};

struct Table {
  std::mutex lock;
  // A std::map keeps its elements in place when others are added or erased, which the pointers
  // given out by FontRecord and BrushPattern rely on.
  std::map<std::uintptr_t, Object> objects;
  // Starts above zero and only grows, so a null handle is never found and a deleted handle stays
  // unknown.
  std::uintptr_t next = 0x40010;
};

Table& TheTable() {
  static Table t;
  return t;
}

void* Add(Object o) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  std::uintptr_t h = t.next;
  t.next += 4;
  t.objects.emplace(h, std::move(o));
  return reinterpret_cast<void*>(h);
}

// Runs f while the lock is held, with null for an unknown handle. The mutex is not recursive, so f
// must not call anything that uses the table.
template <class F>
auto WithObject(const void* handle, F f) -> decltype(f(static_cast<const Object*>(nullptr))) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return f(it == t.objects.end() ? nullptr : &it->second);
}

}  // namespace

HFONT NewFont(const LOGFONT& font) {
  Object o;
  o.kind = ObjectKind::Font;
  o.font = font;
  o.font.lfFaceName[LF_FACESIZE - 1] = '\0';
  return static_cast<HFONT>(Add(std::move(o)));
}

// The pointer outlives the lock and stays valid only until the font is deleted.
const LOGFONT* FontRecord(HFONT font) {
  return WithObject(font, [](const Object* o) -> const LOGFONT* {
    return o != nullptr && o->kind == ObjectKind::Font ? &o->font : nullptr;
  });
}

bool FontIsBold(HFONT font) {
  const LOGFONT* f = FontRecord(font);
  return f != nullptr && f->lfWeight >= FW_BOLD;
}

HFONT CreateTemplateFont(const char* face, short points) {
  LOGFONT f{};
  // 9 points give -MulDiv(9, 96, 72) = -12.
  f.lfHeight = -MulDiv(points, 96, 72);
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  if (face != nullptr) {
    // A longer face name is cut to 31 bytes; the zeroed record supplies the terminator.
    std::size_t n = std::min<std::size_t>(std::strlen(face), LF_FACESIZE - 1);
    std::memcpy(f.lfFaceName, face, n);
  }
  return NewFont(f);
}

void DeleteFontHandle(HFONT font) { DeleteHandle(font); }

HBRUSH NewSolidBrush(COLORREF color) {
  Object o;
  o.kind = ObjectKind::SolidBrush;
  o.color = color;
  return static_cast<HBRUSH>(Add(std::move(o)));
}

HBRUSH NewPatternBrush(std::vector<BYTE> packed) {
  Object o;
  o.kind = ObjectKind::PatternBrush;
  o.pattern = std::move(packed);
  return static_cast<HBRUSH>(Add(std::move(o)));
}

// The optional tells a black brush, colour 0, from a handle that is no solid brush.
std::optional<COLORREF> BrushColor(HBRUSH brush) {
  return WithObject(brush, [](const Object* o) -> std::optional<COLORREF> {
    if (o == nullptr || o->kind != ObjectKind::SolidBrush) return std::nullopt;
    return o->color;
  });
}

const std::vector<BYTE>* BrushPattern(HBRUSH brush) {
  return WithObject(brush, [](const Object* o) -> const std::vector<BYTE>* {
    return o != nullptr && o->kind == ObjectKind::PatternBrush ? &o->pattern : nullptr;
  });
}

HBRUSH SysColorBrush(int index) {
  static std::map<int, HBRUSH> stock;
  static std::mutex lock;
  // Held across lookup and creation so that each index gets a single brush. Add takes the table
  // lock inside it, so code holding the table lock must not call this function.
  std::lock_guard guard(lock);
  auto it = stock.find(index);
  if (it != stock.end()) return it->second;
  Object o;
  o.kind = ObjectKind::SolidBrush;
  o.color = GetSysColor(index);
  // Marked stock because the cached handle is handed to every later caller; deleting it would
  // leave the cache pointing at nothing.
  o.stock = true;
  HBRUSH b = static_cast<HBRUSH>(Add(std::move(o)));
  stock[index] = b;
  return b;
}

HBITMAP NewBitmap(std::shared_ptr<Pixels> pixels) {
  Object o;
  o.kind = ObjectKind::Bitmap;
  o.pixels = std::move(pixels);
  return static_cast<HBITMAP>(Add(std::move(o)));
}

HBITMAP NewStockBitmap(std::shared_ptr<Pixels> pixels) {
  Object o;
  o.kind = ObjectKind::Bitmap;
  o.pixels = std::move(pixels);
  o.stock = true;
  return static_cast<HBITMAP>(Add(std::move(o)));
}

// Checks neither the stock flag nor selectedInto, so the caller must first make sure no DC still
// uses a bitmap. An unknown handle is ignored.
void DropStockObject(void* handle) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  t.objects.erase(reinterpret_cast<std::uintptr_t>(handle));
}

// The shared pointer is copied under the lock, so the pixels outlive the handle for as long as a
// caller holds them.
std::shared_ptr<Pixels> BitmapPixels(HBITMAP bitmap) {
  return WithObject(bitmap, [](const Object* o) -> std::shared_ptr<Pixels> {
    return o != nullptr && o->kind == ObjectKind::Bitmap ? o->pixels : nullptr;
  });
}

HBITMAP DefaultBitmap() {
  // Created once, on first use; being read-only is what lets many DCs select it at the same time.
  static const HBITMAP stock = NewStockBitmap(std::make_shared<Pixels>(1, 1, true));
  return stock;
}

bool DeleteHandle(void* handle) {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == t.objects.end() || it->second.stock) return false;
  // Only bitmaps have pixels. One that is selected stays in the table, and the caller can delete
  // it after its DC lets go.
  if (it->second.pixels != nullptr && it->second.pixels->selectedInto.load() != nullptr) return false;
  t.objects.erase(it);
  return true;
}

bool IsLiveObject(void* handle) {
  return WithObject(handle, [](const Object* o) { return o != nullptr; });
}

std::size_t LiveObjectCount() {
  Table& t = TheTable();
  std::lock_guard guard(t.lock);
  std::size_t n = 0;
  for (auto& [h, o] : t.objects)
    if (!o.stock) ++n;
  return n;
}

}  // namespace plat::gdi

DWORD GetSysColor(int index) {
  // COLOR_3DFACE and the other aliases share these values; a separate case for one would be a
  // duplicate and not compile.
  switch (index) {
    case COLOR_WINDOW: return 0xFFFFFF;
    case COLOR_WINDOWTEXT: return 0x000000;
    case COLOR_BTNFACE: return 0xF0F0F0;
    case COLOR_3DSHADOW: return 0xA0A0A0;
    case COLOR_BTNTEXT: return 0x000000;
    case COLOR_3DHILIGHT: return 0xFFFFFF;
    default: plat::FatalError(("GetSysColor index " + std::to_string(index) + " is not supported").c_str());
  }
}

HBRUSH GetSysColorBrush(int index) { return plat::gdi::SysColorBrush(index); }
