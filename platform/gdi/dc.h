// CDC: a recording device context that lists its drawing calls for a drawing presenter, or, after
// CreateCompatibleDC, a memory device context that draws on the pixels of its selected bitmap.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/gdi/bitmap.h"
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

struct MemorySurface;
struct DcAccess;
}  // namespace plat::gdi

inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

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

  // Makes this DC a memory DC (any DC, or none for the screen, is a fit); it starts with a
  // read-only 1 x 1 bitmap selected. FALSE when it already is one.
  BOOL CreateCompatibleDC(CDC* pDC);
  // Back to an empty recording DC; the selected bitmap is free for another DC. FALSE for a DC
  // that is no memory DC.
  BOOL DeleteDC();
  bool IsMemoryDC() const { return m_memory != nullptr; }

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
  // Memory DCs only: answers the bitmap selected before, or null (a recording DC, no bitmap, or a
  // bitmap selected into another DC).
  CBitmap* SelectObject(CBitmap* pBitmap);

  // SRCCOPY between memory DCs, clipped to both bitmaps; other raster operations are not offered.
  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
  // CLR_INVALID outside the bitmap, on a recording DC and (SetPixel) on the read-only bitmap.
  COLORREF GetPixel(int x, int y) const;
  COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }
  COLORREF SetPixel(int x, int y, COLORREF crColor);
  // The layer's text metric, whatever the font.
  CSize GetTextExtent(LPCSTR lpszString, int nCount) const;

  const std::vector<plat::gdi::DrawCall>& Calls() const { return m_calls; }

 private:
  friend struct plat::gdi::DcAccess;
  std::unique_ptr<plat::gdi::MemorySurface> m_memory;
  std::vector<plat::gdi::DrawCall> m_calls;
  int m_bkMode = OPAQUE;
  COLORREF m_textColor = 0;
  void* m_selectedFont = nullptr;
  void* m_selectedBrush = nullptr;
};
