/*
 * Implements the memory side of CDC and the handle-based calls that create and end such DCs. A
 * memory DC holds a MemorySurface whose pixels are shared with the object table, and a bitmap's
 * selectedInto names the one DC that has it. DCs made through the free functions are owned by a
 * table here, tagged with their origin, until the matching end call drops them.
 */
#include "platform/gdi/memory_dc.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/fatal.h"
#include "platform/base/lasterror.h"
#include "platform/gdi/memory_surface.h"
#include "platform/gdi/objects.h"
#include "platform/ui/window_calls.h"

namespace plat::gdi {
namespace {

void Release(MemorySurface& surface) {
  // The read-only default bitmap is shared by many DCs and never marked as selected, so there is
  // no mark to clear.
  if (!surface.pixels->ReadOnly()) surface.pixels->selectedInto.store(nullptr);
}

// Keeps the two end calls apart: DeleteDC ends only Compatible entries, ReleaseDC only Screen
// ones.
enum class Origin { Compatible, Screen };

struct OwnedDc {
  Origin origin;
  std::unique_ptr<CDC> dc;
};

struct OwnedTable {
  std::mutex lock;
  std::map<HDC, OwnedDc> dcs;
};

OwnedTable& Owned() {
  static OwnedTable table;
  return table;
}

HDC Keep(Origin origin, std::unique_ptr<CDC> dc) {
  // The handle is read before the move, which leaves dc empty.
  HDC h = dc->GetSafeHdc();
  OwnedTable& t = Owned();
  std::lock_guard guard(t.lock);
  t.dcs.emplace(h, OwnedDc{origin, std::move(dc)});
  return h;
}

// Ends an owned DC of that origin; false when the handle is none.
bool Drop(Origin origin, HDC hdc) {
  // Declared outside the inner block so that the CDC destructor, which takes the DC table's and
  // possibly the object table's lock, runs after this lock is released.
  std::unique_ptr<CDC> dc;
  {
    OwnedTable& t = Owned();
    std::lock_guard guard(t.lock);
    auto it = t.dcs.find(hdc);
    if (it == t.dcs.end() || it->second.origin != origin) return false;
    dc = std::move(it->second.dc);
    t.dcs.erase(it);
  }
  return true;  // the DC ends here, outside the lock
}

}  // namespace

void FillPixels(Pixels& pixels, const RECT& rect, COLORREF color) {
  int left = std::max<LONG>(rect.left, 0);
  int top = std::max<LONG>(rect.top, 0);
  int right = std::min<LONG>(rect.right, pixels.Width());
  int bottom = std::min<LONG>(rect.bottom, pixels.Height());
  // The read-only test must come before the loop, because Row answers null for such a store.
  if (left >= right || top >= bottom || pixels.ReadOnly()) return;
  for (int y = top; y < bottom; ++y) {
    COLORREF* row = pixels.Row(y);
    // Dropping the high byte keeps a stored pixel from ever equalling CLR_INVALID.
    std::fill(row + left, row + right, color & 0x00FFFFFF);
  }
}

// Needs a DC that is already a memory DC and a bitmap no other DC holds, since the mark is stored
// without a check. Setting own makes DeleteDC drop the bitmap later.
void DcAccess::AdoptOwnBitmap(CDC& dc, HBITMAP bitmap) {
  MemorySurface& surface = *dc.m_memory;
  Release(surface);
  surface.selected = bitmap;
  surface.pixels = BitmapPixels(bitmap);
  surface.pixels->selectedInto.store(dc.GetSafeHdc());
  surface.own = bitmap;
}

}  // namespace plat::gdi

using plat::gdi::MemorySurface;
using plat::gdi::Pixels;

BOOL CDC::CreateCompatibleDC(CDC*) {
  if (m_memory != nullptr) return FALSE;
  m_memory = std::make_unique<MemorySurface>();
  m_memory->selected = plat::gdi::DefaultBitmap();
  m_memory->pixels = plat::gdi::BitmapPixels(m_memory->selected);
  // Calls recorded so far are discarded; text colour, background mode and selected font and brush
  // stay.
  m_calls.clear();
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (m_memory == nullptr) return FALSE;
  plat::gdi::Release(*m_memory);
  // The own bitmap may no longer be the selected one, so it is handled separately. It is a stock
  // object, which DeleteHandle refuses, and its mark is cleared before the drop because
  // BitmapPixels finds nothing afterwards.
  if (m_memory->own != nullptr) {
    plat::gdi::BitmapPixels(m_memory->own)->selectedInto.store(nullptr);
    plat::gdi::DropStockObject(m_memory->own);
  }
  m_memory.reset();
  return TRUE;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  if (m_memory == nullptr || pBitmap == nullptr) return nullptr;
  HBITMAP bitmap = *pBitmap;
  std::shared_ptr<Pixels> pixels = plat::gdi::BitmapPixels(bitmap);
  if (pixels == nullptr) return nullptr;
  // The bitmap is claimed atomically before the old one is released, so a failed claim leaves the
  // current selection intact. Reselecting the current bitmap skips the claim, which would fail
  // against this DC's own mark.
  if (pixels != m_memory->pixels && !pixels->ReadOnly()) {
    HDC free = nullptr;
    if (!pixels->selectedInto.compare_exchange_strong(free, m_hDC)) return nullptr;
  }
  HBITMAP old = m_memory->selected;
  if (pixels != m_memory->pixels) plat::gdi::Release(*m_memory);
  m_memory->selected = bitmap;
  m_memory->pixels = std::move(pixels);
  return CBitmap::FromHandle(old);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
  if (dwRop != SRCCOPY) plat::FatalError("BitBlt: only SRCCOPY is supported");
  if (m_memory == nullptr || pSrcDC == nullptr || pSrcDC->m_memory == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (nWidth < 0 || nHeight < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pixels& to = *m_memory->pixels;
  const Pixels& from = *pSrcDC->m_memory->pixels;
  // The offsets into the block whose pixels exist on both bitmaps.
  using Wide = long long;
  // With x = -2, xSrc = 1, nWidth = 10, a target 5 wide and a source 8 wide, x0 is 2 and x1 is
  // min(10, 7, 7) = 7: source columns 3 to 7 land on target columns 0 to 4. The wide type keeps
  // the negations and differences from overflowing.
  Wide x0 = std::max({Wide{0}, -Wide{x}, -Wide{xSrc}});
  Wide x1 = std::min({Wide{nWidth}, Wide{to.Width()} - x, Wide{from.Width()} - xSrc});
  Wide y0 = std::max({Wide{0}, -Wide{y}, -Wide{ySrc}});
  Wide y1 = std::min({Wide{nHeight}, Wide{to.Height()} - y, Wide{from.Height()} - ySrc});
  // Nothing to copy counts as success, as does a read-only target.
  if (x0 >= x1 || y0 >= y1 || to.ReadOnly()) return TRUE;
  std::vector<COLORREF> row(static_cast<std::size_t>(x1 - x0));
  // Within one bitmap a block moved down is copied from its last row, so no row is read after
  // it was overwritten; each row goes through the buffer, so sideways moves are safe too.
  bool fromBottom = &to == &from && y > ySrc;
  for (Wide i = 0; i < y1 - y0; ++i) {
    Wide r = fromBottom ? y1 - 1 - i : y0 + i;
    for (Wide c = x0; c < x1; ++c)
      row[static_cast<std::size_t>(c - x0)] = from.At(static_cast<int>(xSrc + c), static_cast<int>(ySrc + r));
    std::copy(row.begin(), row.end(), to.Row(static_cast<int>(y + r)) + (x + x0));
  }
  return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
  if (m_memory == nullptr || !m_memory->pixels->Contains(x, y)) return CLR_INVALID;
  return m_memory->pixels->At(x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
  // Row does no bounds check, so Contains has to pass first.
  if (m_memory == nullptr || !m_memory->pixels->Contains(x, y) || m_memory->pixels->ReadOnly()) return CLR_INVALID;
  m_memory->pixels->Row(y)[x] = crColor & 0x00FFFFFF;
  return crColor & 0x00FFFFFF;
}

HDC CreateCompatibleDC(HDC hdc) {
  CDC* model = nullptr;
  // Null means the screen and is accepted; a non-null handle must belong to a live DC. The model
  // is only validated, as nothing is taken from it.
  if (hdc != nullptr && (model = CDC::FromHandle(hdc)) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto dc = std::make_unique<CDC>();
  dc->CreateCompatibleDC(model);
  return plat::gdi::Keep(plat::gdi::Origin::Compatible, std::move(dc));
}

BOOL DeleteDC(HDC hdc) {
  if (plat::gdi::Drop(plat::gdi::Origin::Compatible, hdc)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd != nullptr) plat::FatalError("GetDC: only the screen's DC (a null window) is supported");
  SIZE screen = plat::ui::ScreenSize();
  auto dc = std::make_unique<CDC>();
  // Must come before AdoptOwnBitmap, which writes into the surface created here.
  dc->CreateCompatibleDC(nullptr);
  plat::gdi::DcAccess::AdoptOwnBitmap(
      *dc, plat::gdi::NewStockBitmap(std::make_shared<Pixels>(static_cast<int>(screen.cx), static_cast<int>(screen.cy))));
  return plat::gdi::Keep(plat::gdi::Origin::Screen, std::move(dc));
}

// A non-null window answers 0 without touching the DC.
int ReleaseDC(HWND hwnd, HDC hdc) { return hwnd == nullptr && plat::gdi::Drop(plat::gdi::Origin::Screen, hdc) ? 1 : 0; }
