// Back to a fresh layer between tests.
#pragma once

namespace plat::test {

// Calls every hook registered with plat::detail::AddResetHook, newest first (windows, timers,
// queue, host defaults of the other modules), clears fault points and their counts, drops test
// resources and puts the clock back to real mode.
void Reset();

}  // namespace plat::test
