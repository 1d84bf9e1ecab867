// What a person can do: every presenter and the script act through these. Each answers an error
// text when a person could not do it (target missing, hidden, disabled or inside a disabled window).
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"

namespace plat::input {

enum class Key { Enter, Escape };
using Result = std::optional<std::string>;  // nullopt: done

Result Click(HWND control);
Result Type(HWND edit, const std::string& text);
Result PressKey(HWND dialog, Key key);  // null dialog: the innermost dialog holding the focus
Result Close(HWND window);
Result Minimise(HWND window);
Result Restore(HWND window);
Result Answer(int buttonId);  // the open message box
// The open folder browser: an existing folder is chosen, nothing cancels.
Result Browse(const std::optional<std::string>& folder);
void EndSession();

// Checks only: the reason a click or typing would be refused.
Result CheckUsable(HWND hwnd);

}  // namespace plat::input
