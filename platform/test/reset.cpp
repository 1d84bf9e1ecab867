// Back to a fresh layer: the other modules' hooks first (newest first), then base's own state.
#include "platform/test/reset.h"

#include "platform/base/fault_control.h"
#include "platform/base/reset_hooks.h"
#include "platform/res/resource_control.h"
#include "platform/time/clock.h"

namespace plat::test {

void Reset() {
  plat::detail::RunResetHooks();
  plat::res::detail::UseTestSet(nullptr);
  plat::fault::detail::Clear();
  plat::clock::Configure(plat::clock::Setting{});
}

}  // namespace plat::test
