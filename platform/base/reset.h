// Modules that keep state register a hook that plat::test::Reset() calls, newest first.
#pragma once

namespace plat::detail {

// Registering the same hook again changes nothing. Safe before main.
void AddResetHook(void (*hook)());

}  // namespace plat::detail
