#include "util/drawing.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/colors.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/font.h"

namespace {

// The start of the tile that covers edge: the last grid line at or before it.
long long FirstTileStart(long long edge, long long offset, long long tile) {
  long long back = (-offset) % tile;
  if (back < 0) back += tile;
  return edge - back;
}

// The packed 8 x 8 one-bit bitmap of the dither brush: header, colour table, rows bottom-up.
struct DitherBitmap {
  BITMAPINFOHEADER header;
  RGBQUAD colors[2];
  BYTE rows[8][4];
};
static_assert(sizeof(DitherBitmap) == 80);

RGBQUAD Quad(COLORREF color) { return RGBQUAD{GetBValue(color), GetGValue(color), GetRValue(color), 0}; }

}  // namespace

BOOL TileBitmap(CDC* pDC, CBitmap* pBitmap, const CRect& rect, int xOffset, int yOffset) {
  if (pDC == nullptr || pBitmap == nullptr || pBitmap->GetSafeHandle() == nullptr) return FALSE;
  CDC memory;
  if (!memory.CreateCompatibleDC(pDC)) return FALSE;
  CBitmap* old = memory.SelectObject(pBitmap);
  BITMAP info{};
  if (old == nullptr || pBitmap->GetBitmap(&info) == 0) {
    if (old != nullptr) memory.SelectObject(old);
    return FALSE;
  }
  const long long w = info.bmWidth;
  const long long h = info.bmHeight;
  for (long long top = FirstTileStart(rect.top, yOffset, h); top < rect.bottom; top += h) {
    for (long long left = FirstTileStart(rect.left, xOffset, w); left < rect.right; left += w) {
      // The tile clipped to the rectangle; the source moves by what the clip cut off.
      long long x0 = std::max<long long>(left, rect.left);
      long long y0 = std::max<long long>(top, rect.top);
      long long x1 = std::min<long long>(left + w, rect.right);
      long long y1 = std::min<long long>(top + h, rect.bottom);
      if (x0 >= x1 || y0 >= y1) continue;
      pDC->BitBlt(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), &memory,
                  static_cast<int>(x0 - left), static_cast<int>(y0 - top), SRCCOPY);
    }
  }
  memory.SelectObject(old);
  return TRUE;
}

BOOL CreateDitherBrush(CBrush* pBrush, COLORREF firstColor, COLORREF secondColor) {
  if (pBrush == nullptr) return FALSE;
  DitherBitmap bitmap;
  std::memset(&bitmap, 0, sizeof(bitmap));
  bitmap.header.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.header.biWidth = 8;
  bitmap.header.biHeight = 8;
  bitmap.header.biPlanes = 1;
  bitmap.header.biBitCount = 1;
  bitmap.header.biCompression = BI_RGB;
  bitmap.colors[0] = Quad(secondColor);
  bitmap.colors[1] = Quad(firstColor);
  // A set bit is colour entry 1, the first colour; stored rows alternate which one starts.
  for (int row = 0; row < 8; ++row) {
    BYTE lead = row % 2 == 0 ? 0xAA : 0x55;
    BYTE other = row % 2 == 0 ? 0x55 : 0xAA;
    bitmap.rows[row][0] = lead;
    bitmap.rows[row][1] = lead;
    bitmap.rows[row][2] = other;
    bitmap.rows[row][3] = other;
  }
  HBRUSH brush = CreateDIBPatternBrushPt(&bitmap, DIB_RGB_COLORS);
  if (brush == nullptr) return FALSE;
  if (!pBrush->Attach(brush)) {
    DeleteObject(brush);
    return FALSE;
  }
  return TRUE;
}
