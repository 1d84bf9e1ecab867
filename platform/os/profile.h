// The OS profile behind GetVersionExA and the WMI-like query: the default describes this Linux
// system; the host file's "os" member or plat::test::SetOsProfile replace its version or its WMI
// classes, or make either source fail.
//
//   {"version": {"platform": 2, "major": 6, "minor": 1, "build": 7601, "csd": "Service Pack 1"} | "fail",
//    "wmi": {"<class>": [{"<property>": <value>, ...}, ...], ...} | "fail"}
//
// "build" and "csd" are optional (0, ""). A class given replaces that class's objects; the others
// keep the default's. A value is a string (VT_BSTR), an integer (VT_I4, VT_I8 beyond 32 bits), a
// number with a fraction (VT_R8), true or false (VT_BOOL), null (VT_NULL), or one typed member
// {"i2": n}, {"i4": n}, {"i8": n}, {"ui4": n}, {"r8": x}, {"bool": b}.
#pragma once

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/shell/com.h"

namespace plat::os {

struct VersionInfo {
  DWORD platform = 0;
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  std::string csd;
};

struct PropertyValue {
  VARTYPE type = VT_EMPTY;
  std::string text;        // VT_BSTR
  long long number = 0;    // VT_I2, VT_I4, VT_I8, VT_UI4
  double real = 0;         // VT_R8
  bool flag = false;       // VT_BOOL
};

// One result object: its properties in the order given.
using ClassObject = std::vector<std::pair<std::string, PropertyValue>>;

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const noexcept;
};

struct Profile {
  std::optional<VersionInfo> version;                                      // none: the source fails
  std::optional<std::map<std::string, std::vector<ClassObject>, NoCaseLess>> classes;  // none: fails
};

// This system as the default profile presents it.
const Profile& DefaultProfile();

// The default with an "os" member applied; false (and why) when the member is not of the form above.
bool ApplyProfile(const nlohmann::json& os, Profile& profile, std::string* error);

// The profile in force now: the test's, else the host file's, else the default. A host file
// member that is not of the form above fails both sources (and says why on standard error once).
Profile CurrentProfile();

// Replaces the profile until the next test reset; false when the member is not of the form above.
bool SetTestProfile(const nlohmann::json& os, std::string* error);

}  // namespace plat::os
