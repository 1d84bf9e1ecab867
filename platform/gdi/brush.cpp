/*
 * Creates solid and pattern brushes and wraps their handles in CBrush, whose create methods refuse
 * an object that already holds one. The pattern path works out the size of a packed bitmap from
 * its header and hands a copy of the bytes to NewPatternBrush.
 */
#include "platform/gdi/brush.h"

#include <cstring>
#include <map>
#include <memory>

#include "platform/base/fatal.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/objects.h"

IMPLEMENT_DYNAMIC(CBrush, CGdiObject)

CBrush::CBrush(COLORREF color) { CreateSolidBrush(color); }

CBrush* CBrush::FromHandle(HBRUSH brush) {
  if (brush == nullptr || !plat::gdi::IsLiveObject(brush)) return nullptr;
  static std::map<HBRUSH, std::unique_ptr<CBrush, plat::gdi::Detaching>> wrappers;
  auto& w = wrappers[brush];
  if (w == nullptr) {
    w.reset(new CBrush);
    w->m_hObject = brush;
  }
  return w.get();
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = plat::gdi::NewSolidBrush(color);
  return TRUE;
}

BOOL CBrush::CreateDIBPatternBrush(const void* lpPackedDIB, UINT nUsage) {
  if (m_hObject != nullptr) return FALSE;
  m_hObject = CreateDIBPatternBrushPt(lpPackedDIB, nUsage);
  return m_hObject != nullptr ? TRUE : FALSE;
}

HBRUSH CreateSolidBrush(COLORREF color) { return plat::gdi::NewSolidBrush(color); }

HBRUSH CreateDIBPatternBrushPt(const void* lpPackedDIB, UINT iUsage) {
  if (iUsage != DIB_RGB_COLORS) plat::FatalError("CreateDIBPatternBrushPt: only DIB_RGB_COLORS is supported");
  if (lpPackedDIB == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The packed bitmap: the header, the colour table, then the rows padded to 4 bytes.
  BITMAPINFOHEADER header;
  // Copied out because the caller's pointer need not be aligned for the header type.
  std::memcpy(&header, lpPackedDIB, sizeof(header));
  if (header.biSize < sizeof(header) || header.biWidth <= 0 || header.biHeight == 0 || header.biBitCount == 0 ||
      header.biBitCount > 32 || header.biCompression != BI_RGB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Up to 8 bits per pixel, a count of zero means a full table, so 4 bits give 16 entries; above 8
  // bits it means no table.
  std::size_t colours = header.biBitCount <= 8 ? (header.biClrUsed != 0 ? header.biClrUsed : (1u << header.biBitCount))
                                              : header.biClrUsed;
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4
  // words or 16 bytes.
  std::size_t stride = ((static_cast<std::size_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
  // A negative height marks top-down rows. It is widened before negation because the smallest
  // 32-bit value has no positive counterpart.
  std::size_t rows = static_cast<std::size_t>(header.biHeight < 0 ? -static_cast<long long>(header.biHeight)
                                                                  : header.biHeight);
  std::size_t size = header.biSize + colours * sizeof(RGBQUAD) + stride * rows;
  const BYTE* p = static_cast<const BYTE*>(lpPackedDIB);
  return plat::gdi::NewPatternBrush(std::vector<BYTE>(p, p + size));
}
