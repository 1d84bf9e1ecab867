// Brushes: solid ones, and pattern ones that keep their packed bytes for tests.
#pragma once

#include "platform/gdi/dib.h"
#include "platform/gdi/font.h"

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);
  static CBrush* FromHandle(HBRUSH brush);
  BOOL CreateSolidBrush(COLORREF color);
  // A packed DIB (header, colour table, rows) with DIB_RGB_COLORS; the brush keeps its bytes.
  BOOL CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

HBRUSH CreateSolidBrush(COLORREF color);
// Null for a header that is no uncompressed bitmap of 1 to 32 bits per pixel.
HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage);
