// The host file of whole-program runs (STARTER_HOST): drives, special folders, free space, fault
// points and process recording are applied to the layer; screen and OS profile are kept for the
// modules that use them. Every member is optional; paths are host paths.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>

namespace plat::host {

// Reads, checks and applies the file; nothing is applied when any part is wrong (false, and a
// line saying what, in *error).
bool Load(const char* path, std::string* error);

// What the last loaded file said, until the next test reset.
std::optional<std::pair<int, int>> Screen();
bool RecordProcesses();
const nlohmann::json* OsProfile();  // null when the file had no "os"

}  // namespace plat::host
