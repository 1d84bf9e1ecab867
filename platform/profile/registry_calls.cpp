/*
 * Answers the registry calls from a stored hive whose root stands for HKEY_CURRENT_USER and whose
 * keys are found by path. A call turns its handle into a path and access rights with Resolve, then
 * either reads a hive through ReadHive or makes its change inside a ChangeHive callback, which
 * sets write when there is something to store. The process-wide KeyTable keeps just the path and
 * rights of an open handle, not the key's contents. A handle can therefore outlive its key, and
 * value calls look the path up again each time.
 */
#include "platform/profile/registry_calls.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/profile/names.h"
#include "platform/profile/registry_store.h"

namespace {

using plat::registry::Hive;
using plat::registry::Key;

struct OpenKey {
  std::string path;  // below HKEY_CURRENT_USER
  // The rights asked for at opening, recorded as given; later calls test their bits before
  // touching the hive.
  REGSAM access;
};

// Opened keys by handle value; values are never reused in a run.
class KeyTable {
 public:
  // Handles are plain numbers in steps of 0x10, the first being 0x10010, and must never be
  // dereferenced.
  HKEY Add(OpenKey key) {
    std::lock_guard lock(mutex_);
    next_ += 0x10;
    keys_.emplace(next_, std::move(key));
    return reinterpret_cast<HKEY>(next_);
  }
  // Answers a copy, which stays usable after the lock is released even if another thread closes
  // the handle.
  std::optional<OpenKey> Find(HKEY handle) {
    std::lock_guard lock(mutex_);
    auto found = keys_.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == keys_.end()) return std::nullopt;
    return found->second;
  }
  // False for a handle that was never given out or is already closed.
  bool Remove(HKEY handle) {
    std::lock_guard lock(mutex_);
    return keys_.erase(reinterpret_cast<ULONG_PTR>(handle)) != 0;
  }

 private:
  // Guards both next_ and keys_.
  std::mutex mutex_;
  ULONG_PTR next_ = 0x10000;
  std::map<ULONG_PTR, OpenKey> keys_;
};

KeyTable& Keys() {
  static auto* table = new KeyTable;  // never destroyed: keys may be closed during static destruction
  return *table;
}

bool IsOtherHive(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS || key == HKEY_CURRENT_CONFIG;
}

// The key a handle names below HKEY_CURRENT_USER, or the failure to answer.
struct Resolved {
  LONG error = ERROR_SUCCESS;
  // Meaningful only when error is ERROR_SUCCESS.
  OpenKey key;
};

// HKEY_CURRENT_USER itself is the empty path with full access and needs no table entry. The caller
// chooses the answer for the other roots: opening and querying report not found, changes report
// access denied.
Resolved Resolve(HKEY handle, LONG otherHiveError) {
  if (handle == HKEY_CURRENT_USER) return {ERROR_SUCCESS, OpenKey{"", KEY_ALL_ACCESS}};
  if (IsOtherHive(handle)) return {otherHiveError, {}};
  std::optional<OpenKey> key = Keys().Find(handle);
  if (!key) return {static_cast<LONG>(ERROR_INVALID_HANDLE), {}};
  return {ERROR_SUCCESS, *key};
}

// The full path of a subkey; nothing when its name cannot be stored.
std::optional<std::string> SubPath(const OpenKey& base, LPCSTR subKey) {
  std::string sub = subKey != nullptr ? plat::registry::NormalKeyPath(subKey) : std::string();
  if (!plat::profile_names::IsUtf8(sub)) return std::nullopt;
  return plat::registry::JoinKeyPath(base.path, sub);
}

LONG AsLong(DWORD error) { return static_cast<LONG>(error); }

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (result == nullptr) return AsLong(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  // A named fault point: when it hits, the open fails as if memory had run out, with *result
  // already null.
  if (plat::fault::Hit("RegOpenKeyExA")) return AsLong(ERROR_NOT_ENOUGH_MEMORY);
  Resolved base = Resolve(key, AsLong(ERROR_FILE_NOT_FOUND));
  if (base.error != ERROR_SUCCESS) return base.error;
  std::optional<std::string> path = SubPath(base.key, subKey);
  if (!path) return AsLong(ERROR_FILE_NOT_FOUND);
  Hive hive;
  if (DWORD read = plat::registry::ReadHive(hive); read != ERROR_SUCCESS) return AsLong(read);
  // Existence is checked at this moment only; the handle does not keep the key from being deleted
  // later.
  if (!hive.KeyExists(*path)) return AsLong(ERROR_FILE_NOT_FOUND);
  *result = Keys().Add(OpenKey{*path, desired});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM desired, LPSECURITY_ATTRIBUTES,
                     PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return AsLong(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  Resolved base = Resolve(key, AsLong(ERROR_ACCESS_DENIED));
  if (base.error != ERROR_SUCCESS) return base.error;
  // Demanded even when the key turns out to exist, because the hive has not been looked at yet.
  if ((base.key.access & KEY_CREATE_SUB_KEY) == 0) return AsLong(ERROR_ACCESS_DENIED);
  std::optional<std::string> path = SubPath(base.key, subKey);
  if (!path) return AsLong(ERROR_INVALID_PARAMETER);
  bool existed = false;
  DWORD changed = plat::registry::ChangeHive([&](Hive& hive, bool& write) {
    existed = hive.KeyExists(*path);
    // An existing key leaves write unset, so merely opening it asks for nothing to be stored.
    if (!existed) {
      hive.StoreKey(*path);
      write = true;
    }
    return ERROR_SUCCESS;
  });
  if (changed != ERROR_SUCCESS) return AsLong(changed);
  // Reached on success only; after a failure the caller's disposition is untouched.
  if (disposition != nullptr) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = Keys().Add(OpenKey{*path, desired});
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data != nullptr && size == nullptr) return AsLong(ERROR_INVALID_PARAMETER);
  Resolved base = Resolve(key, AsLong(ERROR_FILE_NOT_FOUND));
  if (base.error != ERROR_SUCCESS) return base.error;
  if ((base.key.access & KEY_QUERY_VALUE) == 0) return AsLong(ERROR_ACCESS_DENIED);
  Hive hive;
  if (DWORD read = plat::registry::ReadHive(hive); read != ERROR_SUCCESS) return AsLong(read);
  // Null when the key was deleted after the handle was opened, which then answers the same as a
  // missing value.
  const Key* stored = hive.FindKey(base.key.path);
  // A null name means the key's unnamed value, looked up as "".
  const plat::registry::Value* value = stored != nullptr ? stored->FindValue(valueName != nullptr ? valueName : "") : nullptr;
  if (value == nullptr) return AsLong(ERROR_FILE_NOT_FOUND);
  // Set before the size test, so a caller whose buffer is too small still learns the type.
  if (type != nullptr) *type = value->type;
  const auto needed = static_cast<DWORD>(value->bytes.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  // *size goes in as the buffer's room and comes out as the value's length: room for 4 with 10
  // bytes stored gives ERROR_MORE_DATA, *size 10 and an untouched buffer.
  if (*size < needed) {
    *size = needed;
    return AsLong(ERROR_MORE_DATA);
  }
  std::memcpy(data, value->bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (data == nullptr && size != 0) return AsLong(ERROR_INVALID_PARAMETER);
  Resolved base = Resolve(key, AsLong(ERROR_ACCESS_DENIED));
  if (base.error != ERROR_SUCCESS) return base.error;
  if ((base.key.access & KEY_SET_VALUE) == 0) return AsLong(ERROR_ACCESS_DENIED);
  std::string name = valueName != nullptr ? valueName : "";
  if (!plat::profile_names::IsUtf8(name)) return AsLong(ERROR_INVALID_PARAMETER);
  // Null data gets this far only with size 0 and stores an empty value.
  std::string bytes(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
  return AsLong(plat::registry::ChangeHive([&](Hive& hive, bool& write) {
    if (!hive.KeyExists(base.key.path)) return ERROR_FILE_NOT_FOUND;  // deleted since it was opened
    if (base.key.path.empty()) return ERROR_ACCESS_DENIED;  // the store keeps values in keys only
    // StoreKey also makes keys, so without the KeyExists test above, a write through a stale
    // handle would bring a deleted key back.
    hive.StoreKey(base.key.path).SetValue(name, type, bytes);
    write = true;
    return ERROR_SUCCESS;
  }));
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  Resolved base = Resolve(key, AsLong(ERROR_ACCESS_DENIED));
  if (base.error != ERROR_SUCCESS) return base.error;
  if ((base.key.access & KEY_SET_VALUE) == 0) return AsLong(ERROR_ACCESS_DENIED);
  return AsLong(plat::registry::ChangeHive([&](Hive& hive, bool& write) {
    Key* stored = hive.FindKey(base.key.path);
    // A vanished key and a missing value give the same answer, and write stays unset for both.
    if (stored == nullptr || !stored->DeleteValue(valueName != nullptr ? valueName : "")) return ERROR_FILE_NOT_FOUND;
    write = true;
    return ERROR_SUCCESS;
  }));
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  Resolved base = Resolve(key, AsLong(ERROR_ACCESS_DENIED));
  if (base.error != ERROR_SUCCESS) return base.error;
  std::optional<std::string> path = SubPath(base.key, subKey);
  if (!path) return AsLong(ERROR_FILE_NOT_FOUND);
  // An empty path is HKEY_CURRENT_USER itself, which cannot be deleted.
  if (path->empty()) return AsLong(ERROR_ACCESS_DENIED);
  return AsLong(plat::registry::ChangeHive([&](Hive& hive, bool& write) {
    if (!hive.KeyExists(*path)) return ERROR_FILE_NOT_FOUND;
    // Keys must be removed from the bottom up: while A\B exists, deleting A is denied.
    if (hive.HasSubkeys(*path)) return ERROR_ACCESS_DENIED;
    write = hive.DeleteTree(*path);
    return ERROR_SUCCESS;
  }));
}

// The predefined roots are never in the table, so closing them succeeds without effect. Any other
// handle closes once; since values are not reused, a second close gives ERROR_INVALID_HANDLE and
// cannot hit a newer key.
LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || IsOtherHive(key)) return ERROR_SUCCESS;
  return Keys().Remove(key) ? AsLong(ERROR_SUCCESS) : AsLong(ERROR_INVALID_HANDLE);
}
