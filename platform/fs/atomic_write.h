// Replacing a whole file so that readers see either the old bytes or the new ones, never a part:
// the settings file, the registry store, copies and desktop entries are written this way.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace plat::fs {

struct ReplaceOptions {
  mode_t mode = 0600;             // permission bits of the new file
  bool keepExistingMode = false;  // an existing file keeps its own permission bits instead
  // The temporary file's path (the caller holds a lock that makes it private); by default a fresh
  // "<name>.tmp.XXXXXX" beside the file.
  std::optional<std::string> tempPath;
};

// Writes the bytes to a temporary file in the target's folder, flushes it and renames it over
// the target. Answers 0, or the errno of the step that failed (the temporary file is removed).
int ReplaceFileContents(const std::string& hostPath, std::string_view bytes, const ReplaceOptions& options = {});

}  // namespace plat::fs
