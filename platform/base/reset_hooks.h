// Inside the layer: running the reset hooks (plat::test::Reset does).
#pragma once

#include "platform/base/reset.h"

namespace plat::detail {

void RunResetHooks();

}  // namespace plat::detail
