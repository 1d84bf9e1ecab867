// Icons and cursors: resource icons by id and the stock descriptors.
#include "platform/base/lasterror.h"
#include "platform/res/resources.h"
#include "platform/ui/window_calls.h"

namespace {
// Handles are plain numbers, not pointers: the top byte tells the kind and the low 16 bits hold
// the id. Resource icon 128 is 0x7F000080.
constexpr std::uintptr_t kResourceIcon = 0x7F000000;
constexpr std::uintptr_t kStockIcon = 0x7E000000;
constexpr std::uintptr_t kStockCursor = 0x7D000000;
constexpr std::uintptr_t kTagMask = 0xFF000000;
}  // namespace

namespace plat::ui {
UINT IconResourceId(HICON icon) {
  auto value = reinterpret_cast<std::uintptr_t>(icon);
  // Zero means that the handle is not a resource icon, which covers null and stock icons.
  return (value & kTagMask) == kResourceIcon ? static_cast<UINT>(value & 0xFFFF) : 0;
}
}  // namespace plat::ui

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  WORD id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
  // Stock icons need a null instance; other ids are looked up among the resources.
  if (instance == nullptr && id >= 32512 && id <= 32518) return reinterpret_cast<HICON>(kStockIcon | id);
  if (plat::res::FindIcon(id) == nullptr) return nullptr;
  return reinterpret_cast<HICON>(kResourceIcon | id);
}

// Only stock cursors exist, and the id is not checked against a list.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (!IS_INTRESOURCE(name) || instance != nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  WORD id = LOWORD(reinterpret_cast<ULONG_PTR>(name));
  return reinterpret_cast<HCURSOR>(kStockCursor | id);
}

// There is nothing to free, since a handle only encodes its id.
BOOL DestroyIcon(HICON) { return TRUE; }
