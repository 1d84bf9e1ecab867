#include "platform/fs/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat::fs {
namespace {

// Another user may replace an entry of a folder they can write to, unless its sticky bit keeps
// each entry to its owner (as on /tmp).
bool OthersMayReplaceEntries(const struct stat& parent) {
  if (parent.st_uid != ::geteuid() && parent.st_uid != 0) return true;
  return (parent.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (parent.st_mode & S_ISVTX) == 0;
}

}  // namespace

std::optional<std::string> PrivateFolder(const std::string& hostPath) {
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path[0] != '/' || path == "/") {
    errno = EINVAL;
    return std::nullopt;
  }
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;

  struct stat folder {};
  if (::lstat(path.c_str(), &folder) != 0) return std::nullopt;
  if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & 077) != 0) {
    errno = EACCES;
    return std::nullopt;
  }
  std::size_t slash = path.rfind('/');
  const std::string parentPath = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat parent {};
  if (::stat(parentPath.c_str(), &parent) != 0) return std::nullopt;
  if (OthersMayReplaceEntries(parent)) {
    errno = EACCES;
    return std::nullopt;
  }
  return path;
}

}  // namespace plat::fs
