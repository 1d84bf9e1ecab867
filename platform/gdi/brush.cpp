#include "platform/gdi/brush.h"

#include <map>
#include <memory>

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

BOOL CBrush::CreateDIBPatternBrush(const void* lpPackedDIB, UINT) {
  if (m_hObject != nullptr || lpPackedDIB == nullptr) return FALSE;
  // The packed bitmap: a 40-byte header (width, height, bits per pixel, colours used), the colour
  // table, then the rows padded to 4 bytes.
  const BYTE* p = static_cast<const BYTE*>(lpPackedDIB);
  auto le32 = [&](int off) { return static_cast<DWORD>(p[off] | p[off + 1] << 8 | p[off + 2] << 16 | p[off + 3] << 24); };
  auto le16 = [&](int off) { return static_cast<DWORD>(p[off] | p[off + 1] << 8); };
  DWORD headerSize = le32(0);
  LONG width = static_cast<LONG>(le32(4));
  LONG height = static_cast<LONG>(le32(8));
  DWORD bits = le16(14);
  DWORD used = le32(32);
  if (headerSize < 40 || width <= 0 || bits == 0 || bits > 32) return FALSE;
  DWORD colours = bits <= 8 ? (used != 0 ? used : (1u << bits)) : used;
  DWORD stride = ((static_cast<DWORD>(width) * bits + 31) / 32) * 4;
  DWORD rows = static_cast<DWORD>(height < 0 ? -height : height);
  std::size_t size = headerSize + colours * 4 + static_cast<std::size_t>(stride) * rows;
  m_hObject = plat::gdi::NewPatternBrush(std::vector<BYTE>(p, p + size));
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) { return plat::gdi::NewSolidBrush(color); }
