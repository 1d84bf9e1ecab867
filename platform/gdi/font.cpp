/*
 * Wraps object-table handles in C++ objects that own them, and offers the same operations as free
 * functions. A CGdiObject deletes its handle when destroyed unless Detach took it away first,
 * which is how the cached wrappers of FromHandle avoid deleting fonts they do not own. The records
 * themselves live in the object table.
 */
#include "platform/gdi/font.h"

#include <cstring>
#include <map>
#include <memory>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/objects.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(void* hObject) {
  // Refusing a second handle keeps the first from being lost undeleted.
  if (m_hObject != nullptr || hObject == nullptr) return FALSE;
  m_hObject = hObject;
  return TRUE;
}

void* CGdiObject::Detach() {
  void* h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // The member is cleared before the delete, so the wrapper ends up empty even when the table
  // refuses, as it does for a stock object or a selected bitmap.
  void* h = Detach();
  return plat::gdi::DeleteHandle(h) ? TRUE : FALSE;
}

CFont* CFont::FromHandle(HFONT font) {
  if (font == nullptr || plat::gdi::FontRecord(font) == nullptr) return nullptr;
  // A wrapper never owns the font: it lets go of the handle before it goes.
  static std::map<HFONT, std::unique_ptr<CFont, plat::gdi::Detaching>> wrappers;
  // One wrapper per handle, so repeated calls answer the same pointer. Handle values are not
  // reused, so a cached wrapper cannot come to stand for a different font.
  auto& w = wrappers[font];
  if (w == nullptr) {
    w.reset(new CFont);
    w->m_hObject = font;
  }
  return w.get();
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont) {
  if (lpLogFont == nullptr || m_hObject != nullptr) return FALSE;
  m_hObject = plat::gdi::NewFont(*lpLogFont);
  return TRUE;
}

int CFont::GetLogFont(LOGFONT* pLogFont) const {
  const LOGFONT* f = plat::gdi::FontRecord(static_cast<HFONT>(m_hObject));
  if (f == nullptr || pLogFont == nullptr) return 0;
  *pLogFont = *f;
  return static_cast<int>(sizeof(LOGFONT));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) { return font == nullptr ? nullptr : plat::gdi::NewFont(*font); }

int GetObjectA(void* handle, int size, void* out) {
  // The handle's kind decides which structure is copied. A buffer smaller than that structure gets
  // nothing and the answer is 0, as for brushes and unknown handles.
  if (plat::gdi::BitmapPixels(static_cast<HBITMAP>(handle)) != nullptr) {
    BITMAP info{};
    if (out == nullptr || size < static_cast<int>(sizeof(BITMAP))) return 0;
    plat::gdi::DescribeBitmap(static_cast<HBITMAP>(handle), &info);
    std::memcpy(out, &info, sizeof(BITMAP));
    return static_cast<int>(sizeof(BITMAP));
  }
  const LOGFONT* f = plat::gdi::FontRecord(static_cast<HFONT>(handle));
  if (f == nullptr || out == nullptr || size < static_cast<int>(sizeof(LOGFONT))) return 0;
  std::memcpy(out, f, sizeof(LOGFONT));
  return static_cast<int>(sizeof(LOGFONT));
}

BOOL DeleteObject(void* handle) { return plat::gdi::DeleteHandle(handle) ? TRUE : FALSE; }
