// CMenu: the framework's wrapper of a menu handle.
#pragma once

#include "platform/base/object.h"
#include "platform/base/types.h"
#include "platform/ui/window_calls.h"

class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)

 public:
  HMENU m_hMenu = nullptr;

  CMenu() = default;
  ~CMenu() override;

  // The wrapper of a handle, kept as long as the menu lives (null for a null handle).
  static CMenu* FromHandle(HMENU menu);
  BOOL Attach(HMENU menu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }

  BOOL CreateMenu();
  BOOL DestroyMenu();
  BOOL RemoveMenu(UINT nPosition, UINT nFlags);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int nPos) const;
};
