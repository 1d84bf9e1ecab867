// Test control of the OS profile behind GetVersionExA and the WMI-like query (the form of the host
// file's "os" member, see platform/os/profile.h).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace plat::test {

// Until the next Reset; false (and why, in *error) when the member is not of that form.
bool SetOsProfile(const nlohmann::json& os, std::string* error = nullptr);

}  // namespace plat::test
