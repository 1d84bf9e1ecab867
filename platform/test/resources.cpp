// Test control of the resources.
#include "platform/test/resources.h"

#include "platform/res/resource_control.h"

namespace plat::test {

void UseResources(const plat::res::ResourceSet& set) { plat::res::detail::UseTestSet(&set); }

}  // namespace plat::test
