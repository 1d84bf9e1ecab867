// Inside the layer: switching look-ups to a test set (plat::test::UseResources does).
#pragma once

#include "platform/res/resources.h"

namespace plat::res::detail {

// Null goes back to the registered sets.
void UseTestSet(const ResourceSet* set);

}  // namespace plat::res::detail
