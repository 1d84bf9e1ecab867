/*
 * Forwards a test's profile and error slot unchanged to the OS module.
 */
#include "platform/test/os_profile.h"

#include "platform/os/profile.h"

namespace plat::test {

bool SetOsProfile(const nlohmann::json& os, std::string* error) { return plat::os::SetTestProfile(os, error); }

}  // namespace plat::test
