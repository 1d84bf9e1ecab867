// Bitmaps: 32-bit device-dependent bitmaps that memory device contexts draw on.
#pragma once

#include "platform/gdi/font.h"

class CDC;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // always null: the bits stay inside the layer
};
using LPBITMAP = BITMAP*;

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  // A wrapper of the handle that lives as long as the program (null for a null or unknown handle).
  static CBitmap* FromHandle(HBITMAP bitmap);
  // One plane of 32 bits per pixel only; lpBits (may be null: black) holds the rows top-down, each
  // pixel a 32-bit word 0x00RRGGBB.
  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
  // A black 32-bit bitmap, whatever the DC.
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  int GetBitmap(BITMAP* pBitMap) const;
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight);

namespace plat::gdi {
// GetObject of a bitmap handle: sizeof(BITMAP), or 0 when the handle is no bitmap.
int DescribeBitmap(HBITMAP bitmap, BITMAP* out);
}  // namespace plat::gdi
