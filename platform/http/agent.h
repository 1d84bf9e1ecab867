// The User-Agent of a session that names no agent: the application's name.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace plat::http {

// Where that name comes from. The framework's application object is not part of this module, so
// the name is asked through this hook; null restores the default, which answers no name (then no
// User-Agent is sent). plat::test::Reset() restores it too.
using AppNameLookup = LPCSTR (*)();
void SetAppNameLookup(AppNameLookup lookup) noexcept;

// The application's name as UTF-8; empty when none is known.
std::string AppName();

}  // namespace plat::http
