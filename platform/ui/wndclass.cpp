/*
 * Keeps one process-wide table of window classes, keyed by name without regard to case.
 * RegisterClassExA stores an owned copy of the caller's record, FindClass and GetClassInfoExA read
 * it, and UnregisterClassA drops it. The pointer FindClass returns leads into the table, so it
 * ends with the entry.
 */
#include "platform/ui/wndclass.h"

#include <strings.h>

#include <map>
#include <memory>
#include <string>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/base/reset.h"

namespace plat::ui {
namespace {

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// The record's class name points into the name beside it, so an entry must not be copied or moved;
// the map holds it by pointer to keep its address fixed.
struct Registered {
  std::string name;
  WNDCLASSEXA record;
};

std::map<std::string, std::unique_ptr<Registered>, CaseLess>& Classes() {
  static std::map<std::string, std::unique_ptr<Registered>, CaseLess> classes;
  static bool hooked = false;
  if (!hooked) {
    // Set first, because the hook itself calls Classes() and must not add another hook.
    hooked = true;
    plat::detail::AddResetHook([] { Classes().clear(); });
  }
  return classes;
}

}  // namespace

const WNDCLASSEXA* FindClass(const char* name) {
  if (name == nullptr) return nullptr;
  auto& classes = Classes();
  auto it = classes.find(name);
  return it == classes.end() ? nullptr : &it->second->record;
}

}  // namespace plat::ui

using namespace plat::ui;

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (plat::fault::Hit("RegisterClassExA")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto& classes = Classes();
  if (classes.count(wc->lpszClassName) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto entry = std::make_unique<Registered>();
  entry->name = wc->lpszClassName;
  entry->record = *wc;
  // The caller's buffer may be gone after the call, so the copy points at its own name.
  entry->record.lpszClassName = entry->name.c_str();
  entry->record.lpszMenuName = nullptr;
  classes[entry->name] = std::move(entry);
  // The size already counts the new entry: the first class gets 0xC001.
  return static_cast<ATOM>(0xC000 + classes.size());
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR className, LPWNDCLASSEXA out) {
  const WNDCLASSEXA* wc = FindClass(className);
  if (wc == nullptr) {
    SetLastError(1411);  // class does not exist
    return FALSE;
  }
  if (out != nullptr) {
    // The caller's cbSize outlives the copy.
    UINT size = out->cbSize;
    *out = *wc;
    out->cbSize = size;
  }
  return TRUE;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  if (className == nullptr) return FALSE;
  return Classes().erase(className) != 0 ? TRUE : FALSE;
}
