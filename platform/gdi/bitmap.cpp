/*
 * Creates 32-bit bitmaps as shared pixel stores behind handles, and wraps those handles in
 * CBitmap. The CBitmap methods forward to the global functions, which validate the size through
 * NewPixels before NewBitmap turns the store into a handle. DescribeBitmap reads the dimensions
 * back from the store, so nothing about them is kept in the wrapper.
 */
#include "platform/gdi/bitmap.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/fatal.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/colors.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/pixels.h"

IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)

namespace {

std::shared_ptr<plat::gdi::Pixels> NewPixels(int width, int height) {
  if (width < 1 || height < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The product is taken in long long: 65536 by 65536 would overflow an int before the comparison
  // could refuse it.
  if (static_cast<long long>(width) * height > plat::gdi::kMaxBitmapPixels) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return std::make_shared<plat::gdi::Pixels>(width, height);
}

}  // namespace

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
  // Checked before the map is touched, so a null or unknown handle adds no entry.
  if (bitmap == nullptr || plat::gdi::BitmapPixels(bitmap) == nullptr) return nullptr;
  static std::mutex lock;
  static std::map<HBITMAP, std::unique_ptr<CBitmap>> wrappers;
  std::lock_guard guard(lock);
  auto& w = wrappers[bitmap];
  if (w == nullptr) {
    w = std::make_unique<CBitmap>();
    w->m_hObject = bitmap;
  }
  return w.get();
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
  // An object that already holds a handle refuses a second one, which would otherwise overwrite
  // the first.
  if (m_hObject != nullptr) return FALSE;
  m_hObject = ::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits);
  return m_hObject != nullptr ? TRUE : FALSE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight) {
  if (m_hObject != nullptr || pDC == nullptr) return FALSE;
  m_hObject = ::CreateCompatibleBitmap(pDC->GetSafeHdc(), nWidth, nHeight);
  return m_hObject != nullptr ? TRUE : FALSE;
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const {
  return plat::gdi::DescribeBitmap(static_cast<HBITMAP>(m_hObject), pBitMap);
}

HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits) {
  if (nPlanes != 1 || nBitcount != 32) plat::FatalError("CreateBitmap: only one plane of 32 bits per pixel is supported");
  std::shared_ptr<plat::gdi::Pixels> pixels = NewPixels(nWidth, nHeight);
  if (pixels == nullptr) return nullptr;
  if (lpBits != nullptr) {
    const BYTE* bytes = static_cast<const BYTE*>(lpBits);
    for (int y = 0; y < nHeight; ++y) {
      // Source pixels are stored blue, green, red, unused, while RGB takes red first: the bytes 33
      // 22 11 00 in hex become RGB(0x11, 0x22, 0x33).
      COLORREF* row = pixels->Row(y);
      for (int x = 0; x < nWidth; ++x, bytes += 4) row[x] = RGB(bytes[2], bytes[1], bytes[0]);
    }
  }
  return plat::gdi::NewBitmap(std::move(pixels));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int nWidth, int nHeight) {
  // The device context is only checked for validity; its format has no influence on the bitmap.
  if (hdc == nullptr || CDC::FromHandle(hdc) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::shared_ptr<plat::gdi::Pixels> pixels = NewPixels(nWidth, nHeight);
  return pixels == nullptr ? nullptr : plat::gdi::NewBitmap(std::move(pixels));
}

namespace plat::gdi {

int DescribeBitmap(HBITMAP bitmap, BITMAP* out) {
  std::shared_ptr<Pixels> pixels = BitmapPixels(bitmap);
  if (pixels == nullptr || out == nullptr) return 0;
  *out = BITMAP{0, pixels->Width(), pixels->Height(), pixels->Width() * 4, 1, 32, nullptr};
  return static_cast<int>(sizeof(BITMAP));
}

}  // namespace plat::gdi
