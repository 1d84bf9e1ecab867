// Test control of the resources (see platform/res/resources.h).
#pragma once

#include "platform/res/resources.h"

namespace plat::test {

// Look-ups answer from this set (and the framework's own strings) until Reset(); the set must
// outlive its use.
void UseResources(const plat::res::ResourceSet& set);

}  // namespace plat::test
