// CDC: a recording device context that lists its drawing calls for a drawing presenter.
#pragma once

#include <variant>
#include <vector>

#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/gdi/brush.h"

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

namespace plat::gdi {
struct FillSolidRectCall {
  RECT rect;
  COLORREF color;
};
struct Draw3dRectCall {
  RECT rect;
  COLORREF topLeft, bottomRight;
};
struct SetBkModeCall {
  int mode;
};
struct SetTextColorCall {
  COLORREF color;
};
struct SelectObjectCall {
  void* handle;
};
using DrawCall = std::variant<FillSolidRectCall, Draw3dRectCall, SetBkModeCall, SetTextColorCall, SelectObjectCall>;
}  // namespace plat::gdi

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)

 public:
  CDC();
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  // The object of a handle this layer made (null for others).
  static CDC* FromHandle(HDC hdc);

  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
  int SetBkMode(int nBkMode);
  int GetBkMode() const { return m_bkMode; }
  COLORREF SetTextColor(COLORREF crColor);
  CGdiObject* SelectObject(CGdiObject* pObject);
  CFont* SelectObject(CFont* pFont);
  CBrush* SelectObject(CBrush* pBrush);

  const std::vector<plat::gdi::DrawCall>& Calls() const { return m_calls; }

 private:
  std::vector<plat::gdi::DrawCall> m_calls;
  int m_bkMode = OPAQUE;
  COLORREF m_textColor = 0;
  void* m_selectedFont = nullptr;
  void* m_selectedBrush = nullptr;
};
