// Inside gdi/: the pixels behind a bitmap handle. 32-bit colours (COLORREF), rows top-down; the
// store is made on the first write, so the screen-sized bitmap of GetDC(NULL) costs nothing while
// it is only used for measuring.
#pragma once

#include <atomic>
#include <vector>

#include "platform/base/types.h"

namespace plat::gdi {

// Larger bitmaps are refused (ERROR_NOT_ENOUGH_MEMORY) rather than thrown at a caller.
inline constexpr long long kMaxBitmapPixels = 1LL << 26;

class Pixels {
 public:
  // A read-only store drops every write: the shared 1 x 1 bitmap a new memory DC starts with.
  Pixels(int width, int height, bool readOnly = false) : width_(width), height_(height), readOnly_(readOnly) {}

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  bool Contains(long long x, long long y) const noexcept { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Black until written. The caller keeps (x, y) inside.
  COLORREF At(int x, int y) const noexcept {
    return bits_.empty() ? 0 : bits_[static_cast<std::size_t>(y) * width_ + x];
  }
  // A writable row of Width() colours; null for a read-only store.
  COLORREF* Row(int y) {
    if (readOnly_) return nullptr;
    if (bits_.empty()) bits_.assign(static_cast<std::size_t>(width_) * height_, 0);
    return bits_.data() + static_cast<std::size_t>(y) * width_;
  }

  // The DC this bitmap is selected into (null when none); a bitmap lives in one DC at a time.
  std::atomic<HDC> selectedInto{nullptr};

 private:
  int width_;
  int height_;
  bool readOnly_;
  std::vector<COLORREF> bits_;
};

}  // namespace plat::gdi
