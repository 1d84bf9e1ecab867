// Helpers of the check and archive tests.
#include "check_support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

namespace check_test {

void SetHostFileTime(const std::filesystem::path& file, uint64_t fileTime) {
  const int64_t ticks = static_cast<int64_t>(fileTime - kUnixEpochAsFileTime);
  timespec times[2];
  times[0].tv_sec = ticks / 10000000;
  // What is left below a second, in 100 ns ticks, becomes nanoseconds: 1234567 ticks give
  // 123456700.
  times[0].tv_nsec = (ticks % 10000000) * 100;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + file.string());
}

uint64_t HostFileTime(const std::filesystem::path& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + file.string());
  // The reverse of SetHostFileTime. Dividing by 100 drops what is finer than a tick.
  return kUnixEpochAsFileTime + static_cast<uint64_t>(status.st_mtim.tv_sec) * 10000000ull +
         static_cast<uint64_t>(status.st_mtim.tv_nsec) / 100;
}

std::string GameFolderOf(const std::filesystem::path& folder) {
  std::string text = plat::WindowsPath(folder.string());
  if (text.empty() || text.back() != '\\') text += '\\';
  return text;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  // The old value is copied, because setenv may replace the text that getenv points to.
  if (const char* old = std::getenv("TZ")) previous_ = old;
  setenv("TZ", zone, 1);
  // The C library reads TZ again only when told to.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // An empty optional means TZ was not set at all, which differs from an empty value, so it is
  // removed again.
  if (previous_)
    setenv("TZ", previous_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace check_test
