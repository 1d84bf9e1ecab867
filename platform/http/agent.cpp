// The application-name hook of the default User-Agent.
#include "platform/http/agent.h"

#include <atomic>

#include "platform/base/reset.h"

namespace plat::http {
namespace {

LPCSTR NoAppName() { return nullptr; }

// The function-local static is built on first use, so the hook can already be set during another
// file's static initialisation.
std::atomic<AppNameLookup>& Lookup() {
  static std::atomic<AppNameLookup> lookup{&NoAppName};
  return lookup;
}

void RestoreDefault() { Lookup() = &NoAppName; }

}  // namespace

void SetAppNameLookup(AppNameLookup lookup) noexcept {
  plat::detail::AddResetHook(&RestoreDefault);
  Lookup() = lookup != nullptr ? lookup : &NoAppName;
}

std::string AppName() {
  // The pointer is loaded once and then called; a null answer must not reach the std::string
  // constructor.
  LPCSTR name = Lookup().load()();
  return name != nullptr ? std::string(name) : std::string();
}

}  // namespace plat::http
