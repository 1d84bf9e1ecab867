// Paint points: before the user-interface thread blocks, the presenter gets every window whose
// observable state changed, in creation order, then may bring input.
#pragma once

#include <string>

#include "platform/present/presenter.h"
#include "platform/ui/window_model.h"

namespace plat::ui {

// Sync (and with input, Input); true when the presenter's input did something.
bool PaintPoint(bool withInput);

// The trace path of a window ("main", "102", "main/102/131", "msgbox", a frame's class name).
std::string PathOf(const Window& w);
// What a person could see of the window now.
WindowView ViewOf(const Window& w);
bool IsControl(const Window& w);

}  // namespace plat::ui
