/*
 * Keeps menus as item lists in one table and hands out their keys as menu handles. The global
 * functions look up a handle in that table and edit the list, and CMenu forwards to them. A table
 * entry also owns the CMenu that FromHandle made for it, so that wrapper lives exactly as long as
 * the entry. EraseMenu is the single way out of the table, which keeps wrappers from destroying
 * their menu a second time.
 */
#include "platform/ui/menus.h"

#include <map>
#include <memory>

#include "platform/base/lasterror.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_calls.h"

namespace plat::ui {
namespace {

struct Item {
  UINT id;
  UINT flags;
  std::string text;
};
// The wrapper stays null until CMenu::FromHandle is first called for the menu.
struct Menu {
  std::vector<Item> items;
  std::unique_ptr<CMenu> wrapper;
};

// Rises by 4 for each menu (0x20010, 0x20014, ...), so an old handle does not come to mean a newer
// menu.
std::uintptr_t g_nextMenu = 0x20010;

std::map<std::uintptr_t, Menu>& Menus() {
  static std::map<std::uintptr_t, Menu> menus;
  return menus;
}

// Sets the last error on failure; a null handle fails in the same way as an unknown one. The
// pointer is valid only until the menu is erased.
Menu* FindMenu(HMENU h) {
  auto& menus = Menus();
  auto it = menus.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == menus.end()) {
    SetLastError(1401);  // invalid menu handle
    return nullptr;
  }
  return &it->second;
}

HMENU NewMenu(std::vector<Item> items) {
  HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
  g_nextMenu += 4;
  Menus()[reinterpret_cast<std::uintptr_t>(h)].items = std::move(items);
  return h;
}

// Seven items; by position, 5 is the separator and 6 is close.
std::vector<Item> StandardSystemMenu() {
  return {{SC_RESTORE, 0, "restore"}, {SC_MOVE, 0, "move"},         {SC_SIZE, 0, "size"},
          {SC_MINIMIZE, 0, "minimise"}, {SC_MAXIMIZE, 0, "maximise"}, {0, MF_SEPARATOR, "separator"},
          {SC_CLOSE, 0, "close"}};
}

// Returns -1 when nothing fits. By command, the first matching item counts and separators are
// passed over, so id 0 does not find one. By position, separators can be found: in a menu of
// seven, 6 is the last valid value and 7 gives -1.
int FindPosition(const Menu& m, UINT item, UINT flags) {
  if ((flags & MF_BYPOSITION) != 0) return item < m.items.size() ? static_cast<int>(item) : -1;
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (m.items[i].id == item && (m.items[i].flags & MF_SEPARATOR) == 0) return static_cast<int>(i);
  return -1;
}

void EraseMenu(std::uintptr_t key) {
  auto& menus = Menus();
  auto it = menus.find(key);
  if (it == menus.end()) return;
  // The wrapper is deleted with the entry, and its destructor destroys any menu it still holds;
  // the null handle stops it from calling back into the table during the erase.
  if (it->second.wrapper != nullptr) it->second.wrapper->m_hMenu = nullptr;
  menus.erase(it);
}

}  // namespace

HMENU NewSystemMenu() { return NewMenu(StandardSystemMenu()); }

// Searches the table directly instead of through FindMenu, so a miss leaves the last error alone.
bool SystemMenuHas(const Window& w, UINT command) {
  if (w.systemMenu == nullptr) return false;
  auto it = Menus().find(reinterpret_cast<std::uintptr_t>(w.systemMenu));
  if (it == Menus().end()) return false;
  for (const Item& i : it->second.items)
    if (i.id == command && (i.flags & MF_SEPARATOR) == 0) return true;
  return false;
}

std::vector<std::string> SystemMenuNames(const Window& w) {
  std::vector<std::string> names;
  if (w.systemMenu == nullptr) return names;
  auto it = Menus().find(reinterpret_cast<std::uintptr_t>(w.systemMenu));
  if (it == Menus().end()) return names;
  // An item without text is listed by its id, as in "100".
  for (const Item& i : it->second.items) names.push_back(i.text.empty() ? std::to_string(i.id) : i.text);
  return names;
}

// Erases the system menu only; a menu bar in w.menu stays in the table.
void DestroyMenusOf(Window& w) {
  if (w.systemMenu != nullptr) EraseMenu(reinterpret_cast<std::uintptr_t>(w.systemMenu));
  w.systemMenu = nullptr;
}

// Takes the first entry anew each time, because erasing makes its iterator invalid.
void ResetMenus() {
  while (!Menus().empty()) EraseMenu(Menus().begin()->first);
}

}  // namespace plat::ui

using namespace plat::ui;

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Window* w = Find(hwnd);
  if (w == nullptr || (w->style & WS_SYSMENU) == 0 || IsChildStyle(w->style)) return nullptr;
  // Reverting replaces the menu, so the old handle and its wrapper die, and the answer is null
  // even on success. A further call without revert gives the new handle.
  if (revert) {
    DestroyMenusOf(*w);
    w->systemMenu = NewSystemMenu();
    return nullptr;
  }
  // Makes a new menu if the earlier one was destroyed through DestroyMenu.
  if (w->systemMenu == nullptr) w->systemMenu = NewSystemMenu();
  return w->systemMenu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Find(hwnd);
  if (w == nullptr || IsChildStyle(w->style)) return FALSE;
  // Null is allowed and takes the menu bar away.
  if (menu != nullptr && FindMenu(menu) == nullptr) return FALSE;
  w->menu = menu;
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = Find(hwnd);
  return w == nullptr ? nullptr : w->menu;
}

BOOL DestroyMenu(HMENU menu) {
  if (menu == nullptr) {
    SetLastError(1401);
    return FALSE;
  }
  if (FindMenu(menu) == nullptr) return FALSE;
  EraseMenu(reinterpret_cast<std::uintptr_t>(menu));
  // Windows store bare handles, so each one that used this menu is cleared; otherwise GetMenu
  // would answer a dead handle.
  for (auto& [key, w] : TheModel().windows) {
    if (w->menu == menu) w->menu = nullptr;
    if (w->systemMenu == menu) w->systemMenu = nullptr;
  }
  return TRUE;
}

// Later items move up by one, so a caller removing several by position should start from the end.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  Menu* m = FindMenu(menu);
  if (m == nullptr) return FALSE;
  int pos = FindPosition(*m, item, flags);
  if (pos < 0) return FALSE;
  m->items.erase(m->items.begin() + pos);
  return TRUE;
}

// The same as RemoveMenu, since an item owns nothing beyond its text.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return RemoveMenu(menu, item, flags); }

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  // An unknown menu gives -1, an empty one 0.
  return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  // The failure value is the largest UINT, which differs from the 0 given for a separator.
  if (m == nullptr || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& i = m->items[static_cast<std::size_t>(position)];
  return (i.flags & MF_SEPARATOR) != 0 ? 0 : i.id;
}

BOOL IsMenu(HMENU menu) { return Menus().count(reinterpret_cast<std::uintptr_t>(menu)) != 0; }

HMENU CreateMenu() { return NewMenu({}); }

// The id is cut to 32 bits, and null text is stored as an empty string.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu* m = FindMenu(menu);
  if (m == nullptr) return FALSE;
  m->items.push_back(Item{static_cast<UINT>(id), flags, text == nullptr ? "" : text});
  return TRUE;
}

// CMenu

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::~CMenu() {
  // An object that owns a menu (CreateMenu, Attach) destroys it; wrappers are detached first.
  if (m_hMenu != nullptr && IsMenu(m_hMenu)) ::DestroyMenu(m_hMenu);
}

// The table owns the result: callers must not delete it, nor use it after the menu is destroyed.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  Menu* m = FindMenu(menu);
  if (m == nullptr) return nullptr;
  if (m->wrapper == nullptr) {
    m->wrapper = std::make_unique<CMenu>();
    m->wrapper->m_hMenu = menu;
  }
  return m->wrapper.get();
}

// Fails when the object already holds a menu or the handle is null or unknown. On success the
// destructor will destroy the menu.
BOOL CMenu::Attach(HMENU menu) {
  if (m_hMenu != nullptr || FindMenu(menu) == nullptr) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

// The caller takes over the menu, and the destructor then leaves it alone.
HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  // Detached first, so the destructor has nothing left to destroy. For a wrapper from FromHandle
  // the next call also deletes this object, so no member may be used after it.
  HMENU h = Detach();
  return ::DestroyMenu(h);
}

// With no menu attached, these calls pass null and fail as for an unknown handle.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
