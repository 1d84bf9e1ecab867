// Brushes: solid ones, and pattern ones that keep their packed bytes for tests.
#pragma once

#include "platform/gdi/font.h"

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);
  static CBrush* FromHandle(HBRUSH brush);
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

HBRUSH CreateSolidBrush(COLORREF color);
