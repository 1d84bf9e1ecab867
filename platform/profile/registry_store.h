// The registry store file, $XDG_CONFIG_HOME/starter/registry.json: every read takes a shared
// flock on registry.json.lock and reads the file anew; every change is a read-modify-write under
// the exclusive lock, written to registry.json.tmp.<pid>, flushed and renamed over the file.
// A file that cannot be parsed makes every call fail with 1009 and is never overwritten.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/base/types.h"
#include "platform/profile/registry_model.h"

namespace plat::registry {

// The store file's host path.
std::string StorePath();

// ERROR_SUCCESS with the hive, or ERROR_BADDB (store unusable or its lock not had in time).
DWORD ReadHive(Hive& hive);

// Runs change on the current hive under the exclusive lock; when it answers ERROR_SUCCESS and
// set changed, the new hive is written. Answers change's result, or the store's own failure.
DWORD ChangeHive(const std::function<DWORD(Hive& hive, bool& changed)>& change);

// How long a call waits for the lock (10 s); tests shorten it.
void SetLockWait(std::chrono::milliseconds wait);

}  // namespace plat::registry
