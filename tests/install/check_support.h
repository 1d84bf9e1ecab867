// Helpers of the check and archive tests: host files with given times, host time zones, and the
// Windows-shaped form of a host folder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/framework.h"

namespace check_test {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

// Sets both times of a host file to the FILETIME value, to the 100 ns.
void SetHostFileTime(const std::filesystem::path& file, uint64_t fileTime);

// The host file's last-write time as a FILETIME value.
uint64_t HostFileTime(const std::filesystem::path& file);

// The folder as the installer's code names it, with a trailing backslash.
std::string GameFolderOf(const std::filesystem::path& folder);

// Puts TZ for the life of the object and restores it after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace check_test
