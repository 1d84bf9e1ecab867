/*
 * Gives each CDC a handle in a mutex-guarded table for its whole life and routes drawing calls by
 * mode. With a memory surface, fills and edges go straight to the selected bitmap's pixels;
 * without one, each call is appended to m_calls for later replay. Background mode, text colour and
 * selected font or brush are kept on the object in both modes, so the setters can answer the
 * previous value.
 */
#include "platform/gdi/dc.h"

#include <map>
#include <mutex>

#include "platform/gdi/memory_surface.h"

IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {

// Holds plain pointers without owning them; an entry lasts from the constructor to the destructor.
struct DcTable {
  std::mutex lock;
  std::map<HDC, CDC*> dcs;
  std::uintptr_t next = 0x50010;
};

DcTable& Dcs() {
  static DcTable table;
  return table;
}

}  // namespace

CDC::CDC() {
  DcTable& t = Dcs();
  std::lock_guard guard(t.lock);
  m_hDC = reinterpret_cast<HDC>(t.next);
  t.next += 4;
  t.dcs[m_hDC] = this;
}

CDC::~CDC() {
  // Frees the selected bitmap first. Otherwise its selectedInto would keep naming this dead DC,
  // and neither DeleteHandle nor another DC could take the bitmap.
  DeleteDC();
  DcTable& t = Dcs();
  std::lock_guard guard(t.lock);
  t.dcs.erase(m_hDC);
}

CDC* CDC::FromHandle(HDC hdc) {
  DcTable& t = Dcs();
  std::lock_guard guard(t.lock);
  auto it = t.dcs.find(hdc);
  return it == t.dcs.end() ? nullptr : it->second;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  if (m_memory != nullptr) {
    plat::gdi::FillPixels(*m_memory->pixels, *lpRect, clr);
    return;
  }
  m_calls.push_back(plat::gdi::FillSolidRectCall{*lpRect, clr});
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  if (m_memory != nullptr) {
    // Top and left edges in the first colour, bottom and right in the second, which owns the corners
    // it touches.
    const RECT& r = *lpRect;
    plat::gdi::Pixels& p = *m_memory->pixels;
    // Right and bottom are exclusive. For {0, 0, 10, 5} the first colour covers x 0 to 8 of row 0
    // and y 0 to 3 of column 0; the second covers all of column 9 and row 4, including corners (9,
    // 0) and (0, 4).
    plat::gdi::FillPixels(p, RECT{r.left, r.top, r.right - 1, r.top + 1}, clrTopLeft);
    plat::gdi::FillPixels(p, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, clrTopLeft);
    plat::gdi::FillPixels(p, RECT{r.right - 1, r.top, r.right, r.bottom}, clrBottomRight);
    plat::gdi::FillPixels(p, RECT{r.left, r.bottom - 1, r.right, r.bottom}, clrBottomRight);
    return;
  }
  m_calls.push_back(plat::gdi::Draw3dRectCall{*lpRect, clrTopLeft, clrBottomRight});
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  RECT r{x, y, x + cx, y + cy};
  Draw3dRect(&r, clrTopLeft, clrBottomRight);
}

int CDC::SetBkMode(int nBkMode) {
  int old = m_bkMode;
  m_bkMode = nBkMode;
  if (m_memory == nullptr) m_calls.push_back(plat::gdi::SetBkModeCall{nBkMode});
  return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
  COLORREF old = m_textColor;
  m_textColor = crColor;
  if (m_memory == nullptr) m_calls.push_back(plat::gdi::SetTextColorCall{crColor});
  return old;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  if (pObject == nullptr) return nullptr;
  // The cast picks the CBitmap overload, which does the real selection; without it this overload
  // would call itself.
  if (m_memory != nullptr && pObject->IsKindOf(RUNTIME_CLASS(CBitmap)))
    return SelectObject(static_cast<CBitmap*>(pObject));
  if (m_memory == nullptr) m_calls.push_back(plat::gdi::SelectObjectCall{pObject->m_hObject});
  return nullptr;
}

CFont* CDC::SelectObject(CFont* pFont) {
  // Null clears the selection without recording a call. The result is the wrapper for the old
  // handle, not the CFont passed earlier, and is null on the first selection or once the old font
  // is deleted.
  void* old = m_selectedFont;
  m_selectedFont = pFont == nullptr ? nullptr : pFont->m_hObject;
  if (pFont != nullptr && m_memory == nullptr) m_calls.push_back(plat::gdi::SelectObjectCall{pFont->m_hObject});
  return old == nullptr ? nullptr : CFont::FromHandle(static_cast<HFONT>(old));
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
  void* old = m_selectedBrush;
  m_selectedBrush = pBrush == nullptr ? nullptr : pBrush->m_hObject;
  if (pBrush != nullptr && m_memory == nullptr) m_calls.push_back(plat::gdi::SelectObjectCall{pBrush->m_hObject});
  return old == nullptr ? nullptr : CBrush::FromHandle(static_cast<HBRUSH>(old));
}
