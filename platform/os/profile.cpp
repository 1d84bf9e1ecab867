// The OS profile: this system's description, and the replacements of the host file and of tests.
#include "platform/os/profile.h"

#include <sys/utsname.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/reset.h"
#include "platform/test/host_file.h"

namespace plat::os {
namespace {

using nlohmann::json;

// Builds the description of the operating system that the version call and the WMI-like query
// answer from. The default is made once from uname and os-release; an "os" JSON member is applied
// over a fresh copy of it, by readers that stop at the first wrong item and pass its reason up
// through Bad. CurrentProfile picks the source at each call: a test's profile first, then the host
// file's, then the default. The test's profile is the only state that changes later, and its mutex
// guards it. An empty optional in a profile means that source fails, which differs from an empty
// list of objects.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// PRETTY_NAME of os-release, its quoting undone; "Linux" when there is none.
std::string PrettyName() {
  // The second path is tried when the first cannot be opened, and also when it has no usable name:
  // a failed open just makes getline return false.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      static constexpr std::string_view kKey = "PRETTY_NAME=";
      if (line.compare(0, kKey.size(), kKey) != 0) continue;
      std::string value = line.substr(kKey.size());
      // The size check keeps a value that is a single quote character from counting as both
      // opening and closing quote.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        char quote = value.front();
        std::string inner;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
          // Backslash escapes count only inside double quotes. The bound keeps the step from
          // landing on the closing quote, so "a\"b" gives a"b, while a backslash right before the
          // closing quote stays as text.
          if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
          inner += value[i];
        }
        value = inner;
      }
      if (!value.empty()) return value;
    }
  }
  return "Linux";
}

// major * 10000 + minor * 100 + patch of a kernel release such as "6.1.0-18-amd64".
DWORD KernelBuild(const std::string& release) {
  // Parts that are missing stay 0, so "6.1" gives 60100, the same as "6.1.0-18-amd64", where
  // reading stops at the first dash. A release that does not start with a digit, or an empty one
  // after a failed uname, gives 0.
  DWORD parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int part = 0; part < 3 && at < release.size(); ++part) {
    if (release[at] < '0' || release[at] > '9') break;
    while (at < release.size() && release[at] >= '0' && release[at] <= '9')
      parts[part] = parts[part] * 10 + static_cast<DWORD>(release[at++] - '0');
    if (at >= release.size() || release[at] != '.') break;
    ++at;
  }
  return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

PropertyValue Text(std::string text) {
  PropertyValue value;
  value.type = VT_BSTR;
  value.text = std::move(text);
  return value;
}

// When uname fails the release and machine are empty: the build becomes 0, the version text
// "10.0." and the architecture "32-bit".
Profile MakeDefault() {
  utsname names {};
  bool named = ::uname(&names) == 0;
  std::string release = named ? names.release : "";
  std::string machine = named ? names.machine : "";
  std::string pretty = PrettyName();

  Profile profile;
  profile.version = VersionInfo{2, 10, 0, KernelBuild(release), pretty};
  PropertyValue none;
  none.type = VT_NULL;
  // With release "6.1.0-18-amd64" the Version text is "10.0.6.1.0-18-amd64", while BuildNumber is
  // the bare release text and not the number KernelBuild computes.
  ClassObject system = {{"Version", Text("10.0." + release)},
                        {"Caption", Text(pretty)},
                        {"BuildNumber", Text(release)},
                        {"OSArchitecture", Text(machine.find("64") != std::string::npos ? "64-bit" : "32-bit")},
                        {"CSDVersion", none}};
  profile.classes.emplace();
  (*profile.classes)["Win32_OperatingSystem"] = {system};
  (*profile.classes)["AntiVirusProduct"] = {};
  (*profile.classes)["Win32_VideoController"] = {};
  return profile;
}

// The result is false in every case, so a reader can report and leave with one return statement. A
// null error drops the reason.
bool Bad(std::string* error, const std::string& why) {
  if (error != nullptr) *error = "os: " + why;
  return false;
}

// A missing optional member leaves out untouched, so the caller's initial value stands.
bool ReadDword(const json& member, const char* name, DWORD& out, bool required, std::string* error) {
  auto it = member.find(name);
  if (it == member.end()) return !required || Bad(error, std::string("version needs \"") + name + "\"");
  // The sign is checked before the unsigned read, since a negative number converted to unsigned
  // would turn into a huge one. Integers that the JSON library holds as unsigned skip that test.
  if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<long long>() < 0) ||
      it->get<unsigned long long>() > 0xFFFFFFFFull)
    return Bad(error, std::string("version \"") + name + "\" must be a number from 0 to 4294967295");
  out = static_cast<DWORD>(it->get<unsigned long long>());
  return true;
}

// The values are gathered in a local and stored only once all are valid. Unknown names are refused
// first, so a misspelt "build" is an error and not a silent 0.
bool ReadVersion(const json& member, std::optional<VersionInfo>& out, std::string* error) {
  if (member == "fail") {
    out.reset();
    return true;
  }
  if (!member.is_object()) return Bad(error, "\"version\" must be an object or \"fail\"");
  for (const auto& [name, value] : member.items())
    if (name != "platform" && name != "major" && name != "minor" && name != "build" && name != "csd")
      return Bad(error, "version: unknown member \"" + name + "\"");
  VersionInfo version;
  if (!ReadDword(member, "platform", version.platform, true, error) ||
      !ReadDword(member, "major", version.major, true, error) ||
      !ReadDword(member, "minor", version.minor, true, error) ||
      !ReadDword(member, "build", version.build, false, error))
    return false;
  if (auto csd = member.find("csd"); csd != member.end()) {
    if (!csd->is_string()) return Bad(error, "version \"csd\" must be a text");
    version.csd = csd->get<std::string>();
  }
  out = version;
  return true;
}

// Expects a JSON object. The size check also makes begin() valid below, as an empty object is
// refused here.
bool ReadTyped(const json& member, PropertyValue& value, std::string* error) {
  if (member.size() != 1) return Bad(error, "a typed value has exactly one member");
  const std::string kind = member.begin().key();
  const json& inner = member.begin().value();
  // An unsigned value needs only the upper bound, because low is zero or less in each use. So
  // {"i2": 40000} fails against 32767 and {"ui4": -1} fails on the signed branch.
  auto integer = [&](VARTYPE type, long long low, long long high) {
    if (!inner.is_number_integer()) return Bad(error, "\"" + kind + "\" needs an integer");
    bool inRange = inner.is_number_unsigned()
                       ? inner.get<unsigned long long>() <= static_cast<unsigned long long>(high)
                       : inner.get<long long>() >= low && inner.get<long long>() <= high;
    if (!inRange) return Bad(error, "\"" + kind + "\" is out of range");
    value.type = type;
    value.number = inner.get<long long>();
    return true;
  };
  if (kind == "i2") return integer(VT_I2, -32768, 32767);
  if (kind == "i4") return integer(VT_I4, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  if (kind == "i8") return integer(VT_I8, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
  if (kind == "ui4") return integer(VT_UI4, 0, 0xFFFFFFFFll);
  if (kind == "r8") {
    if (!inner.is_number()) return Bad(error, "\"r8\" needs a number");
    value.type = VT_R8;
    value.real = inner.get<double>();
    return true;
  }
  if (kind == "bool") {
    if (!inner.is_boolean()) return Bad(error, "\"bool\" needs true or false");
    value.type = VT_BOOL;
    value.flag = inner.get<bool>();
    return true;
  }
  return Bad(error, "unknown value type \"" + kind + "\"");
}

bool ReadValue(const json& member, PropertyValue& value, std::string* error) {
  switch (member.type()) {
    case json::value_t::string:
      value = Text(member.get<std::string>());
      return true;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      // Checked before the signed read, which could not hold the value.
      if (member.is_number_unsigned() && member.get<unsigned long long>() > 0x7FFFFFFFFFFFFFFFull)
        return Bad(error, "an integer beyond 64 bits");
      long long n = member.get<long long>();
      // The type follows the size of the number: 7 becomes VT_I4, 3000000000 becomes VT_I8.
      bool fits = n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
      value.type = fits ? VT_I4 : VT_I8;
      value.number = n;
      return true;
    }
    case json::value_t::number_float:
      value.type = VT_R8;
      value.real = member.get<double>();
      return true;
    case json::value_t::boolean:
      value.type = VT_BOOL;
      value.flag = member.get<bool>();
      return true;
    case json::value_t::null:
      value.type = VT_NULL;
      return true;
    case json::value_t::object:
      return ReadTyped(member, value, error);
    default:
      return Bad(error, "a property value must be a text, a number, true, false, null or a typed value");
  }
}

// Works on the profile in place, so classes read before a bad one stay replaced when this returns
// false. The map ignores case: a class written "win32_operatingsystem" replaces the default's
// Win32_OperatingSystem and adds no second entry.
bool ReadClasses(const json& member, Profile& profile, std::string* error) {
  if (member == "fail") {
    profile.classes.reset();
    return true;
  }
  if (!member.is_object()) return Bad(error, "\"wmi\" must be an object or \"fail\"");
  if (!profile.classes) profile.classes.emplace();
  for (const auto& [className, objects] : member.items()) {
    if (!objects.is_array()) return Bad(error, "wmi: \"" + className + "\" must be a list of objects");
    std::vector<ClassObject> list;
    for (const json& object : objects) {
      if (!object.is_object()) return Bad(error, "wmi: \"" + className + "\" must be a list of objects");
      ClassObject properties;
      for (const auto& [name, value] : object.items()) {
        PropertyValue read;
        if (!ReadValue(value, read, error)) return false;
        properties.emplace_back(name, std::move(read));
      }
      list.push_back(std::move(properties));
    }
    (*profile.classes)[className] = std::move(list);
  }
  return true;
}

struct TestProfile {
  std::mutex mutex;
  std::optional<Profile> profile;
};

TestProfile& TheTestProfile() {
  static TestProfile* kept = new TestProfile;  // asked until the very end
  return *kept;
}

// Runs as a reset hook; afterwards CurrentProfile falls back to the host file or the default.
void ClearTestProfile() {
  TestProfile& t = TheTestProfile();
  std::lock_guard lock(t.mutex);
  t.profile.reset();
}

}  // namespace

// Orders by bytes with only A-Z folded, and a prefix sorts before the longer name. The unsigned
// comparison gives bytes above 127 the same place whether char is signed or not.
bool NoCaseLess::operator()(const std::string& a, const std::string& b) const noexcept {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = Lower(a[i]);
    char y = Lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

// The system is read on the first call only, and the object is never destroyed, so the reference
// stays valid until the process ends.
const Profile& DefaultProfile() {
  static const Profile* profile = new Profile(MakeDefault());
  return *profile;
}

// The profile is overwritten with the default first and may be half changed on failure, so callers
// must use it only after true.
bool ApplyProfile(const json& os, Profile& profile, std::string* error) {
  profile = DefaultProfile();
  if (!os.is_object()) return Bad(error, "the member must be an object");
  for (const auto& [name, member] : os.items()) {
    if (name == "version") {
      if (!ReadVersion(member, profile.version, error)) return false;
    } else if (name == "wmi") {
      if (!ReadClasses(member, profile, error)) return false;
    } else {
      return Bad(error, "unknown member \"" + name + "\"");
    }
  }
  return true;
}

// Returns a copy, so the caller can go on using it after the lock is released and a reset has
// cleared the test's profile.
Profile CurrentProfile() {
  {
    TestProfile& t = TheTestProfile();
    std::lock_guard lock(t.mutex);
    if (t.profile) return *t.profile;
  }
  const json* host = plat::host::OsProfile();
  if (host == nullptr) return DefaultProfile();
  Profile profile;
  std::string error;
  if (ApplyProfile(*host, profile, &error)) return profile;
  // The exchange lets just one caller print, even when several threads meet the bad member
  // together.
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) std::fprintf(stderr, "starter: host file: %s; both OS sources fail\n", error.c_str());
  // Both optionals are empty here, which makes the version call and the query connection fail.
  return Profile{};
}

bool SetTestProfile(const json& os, std::string* error) {
  // The static's initialiser runs once, so repeated calls do not add the hook again.
  static const bool registered = [] {
    plat::detail::AddResetHook(&ClearTestProfile);
    return true;
  }();
  (void)registered;
  // Read into a local and before locking: a bad member leaves the earlier test profile in force.
  Profile profile;
  if (!ApplyProfile(os, profile, error)) return false;
  TestProfile& t = TheTestProfile();
  std::lock_guard lock(t.mutex);
  t.profile = std::move(profile);
  return true;
}

}  // namespace plat::os
