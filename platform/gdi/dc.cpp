#include "platform/gdi/dc.h"

#include <map>
#include <mutex>

IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {
std::uintptr_t g_nextDc = 0x50010;
std::map<HDC, CDC*>& Dcs() {
  static std::map<HDC, CDC*> dcs;
  return dcs;
}
}  // namespace

CDC::CDC() {
  m_hDC = reinterpret_cast<HDC>(g_nextDc);
  g_nextDc += 4;
  Dcs()[m_hDC] = this;
}

CDC::~CDC() { Dcs().erase(m_hDC); }

CDC* CDC::FromHandle(HDC hdc) {
  auto it = Dcs().find(hdc);
  return it == Dcs().end() ? nullptr : it->second;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) { m_calls.push_back(plat::gdi::FillSolidRectCall{*lpRect, clr}); }

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  m_calls.push_back(plat::gdi::Draw3dRectCall{*lpRect, clrTopLeft, clrBottomRight});
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  RECT r{x, y, x + cx, y + cy};
  Draw3dRect(&r, clrTopLeft, clrBottomRight);
}

int CDC::SetBkMode(int nBkMode) {
  int old = m_bkMode;
  m_bkMode = nBkMode;
  m_calls.push_back(plat::gdi::SetBkModeCall{nBkMode});
  return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
  COLORREF old = m_textColor;
  m_textColor = crColor;
  m_calls.push_back(plat::gdi::SetTextColorCall{crColor});
  return old;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject) {
  if (pObject == nullptr) return nullptr;
  m_calls.push_back(plat::gdi::SelectObjectCall{pObject->m_hObject});
  return nullptr;
}

CFont* CDC::SelectObject(CFont* pFont) {
  void* old = m_selectedFont;
  m_selectedFont = pFont == nullptr ? nullptr : pFont->m_hObject;
  if (pFont != nullptr) m_calls.push_back(plat::gdi::SelectObjectCall{pFont->m_hObject});
  return old == nullptr ? nullptr : CFont::FromHandle(static_cast<HFONT>(old));
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
  void* old = m_selectedBrush;
  m_selectedBrush = pBrush == nullptr ? nullptr : pBrush->m_hObject;
  if (pBrush != nullptr) m_calls.push_back(plat::gdi::SelectObjectCall{pBrush->m_hObject});
  return old == nullptr ? nullptr : CBrush::FromHandle(static_cast<HBRUSH>(old));
}
