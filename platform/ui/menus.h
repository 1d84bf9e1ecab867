// Menus of the window model: the system menu of captioned windows and plain menus.
#pragma once

#include "platform/ui/window_model.h"

namespace plat::ui {

HMENU NewSystemMenu();
bool SystemMenuHas(const Window& w, UINT command);
// Names of the system menu's items for the presenter ("move", "close", "separator", ...).
std::vector<std::string> SystemMenuNames(const Window& w);
void DestroyMenusOf(Window& w);
void ResetMenus();

}  // namespace plat::ui
