/*
 * Named mutexes made of flock locks on files in a per-user runtime folder; they show whether a
 * name is in use and do not make anyone wait. CreateMutexA creates the file if needed, while
 * OpenMutexA wants an existing one that is locked. Both probe with a brief exclusive lock and then
 * keep a shared one on the descriptor, which a MutexObject owns. The name thus stays in use until
 * the last such descriptor is closed.
 */
#include "platform/instance/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/fs/private_folder.h"

namespace plat::instance {
namespace {

class MutexObject : public plat::KernelObject {
 public:
  explicit MutexObject(int fd) : KernelObject(plat::HandleKind::Mutex), fd_(fd) {}
  ~MutexObject() override { Close(); }
  BOOL Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return TRUE;
  }
  // Never blocks: waiting succeeds at once, whoever else has the name.
  DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }

 private:
  int fd_;
};

// Whether some other process holds a lock on the file (we hold none on this descriptor).
bool HeldElsewhere(int fd) {
  // An exclusive lock is refused while anyone has a shared one. flock ties locks to the opened
  // file, so an earlier handle of this same process counts as a holder too.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    flock(fd, LOCK_UN);
    return false;
  }
  return true;
}

// Nothing, with the last error set, when there is no runtime folder.
std::optional<std::string> MutexPath(const char* name) {
  std::optional<std::string> folder = RuntimeFolder();
  if (!folder) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  return *folder + "/mutex." + EncodeName(name);
}

}  // namespace

std::optional<std::string> RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  // A relative XDG_RUNTIME_DIR is ignored; the user id keeps the fallback folders of different
  // users apart.
  std::string folder = xdg != nullptr && xdg[0] == '/' ? std::string(xdg) + "/starter"
                                                     : "/tmp/starter-" + std::to_string(getuid());
  return plat::fs::PrivateFolder(folder);
}

std::string EncodeName(const char* name) {
  std::string out;
  // Bytes are read as unsigned so that those from 0x80 on print as two hex digits.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      // Three characters and the terminator: "a/b" becomes "a%2Fb". The percent sign is itself
      // encoded, as %25, so two names cannot share a file.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace plat::instance

using namespace plat::instance;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<std::string> path = MutexPath(name);
  if (!path) return nullptr;
  int fd = open(path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    plat::SetLastErrorFromErrno(errno, path->c_str());
    return nullptr;
  }
  bool existed = HeldElsewhere(fd);
  // Shared, so that several holders can coexist. The kernel drops it when the process ends,
  // however that happens, and a leftover file alone does not count as held.
  flock(fd, LOCK_SH);
  HANDLE h = plat::NewHandle(std::make_shared<MutexObject>(fd));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Without a runtime folder no other copy can be seen: this one runs.
  std::optional<std::string> path = MutexPath(name);
  int fd = path ? open(path->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (fd < 0 || !HeldElsewhere(fd)) {
    if (fd >= 0) close(fd);
    // Replaces the path error that MutexPath may have set, so each failure past the null check
    // reports the same number.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  flock(fd, LOCK_SH);
  return plat::NewHandle(std::make_shared<MutexObject>(fd));
}

BOOL ReleaseMutex(HANDLE mutex) {
  // Only checks the handle; the lock stays until the mutex object is closed.
  return plat::HandleObjectAs<plat::KernelObject>(mutex, plat::HandleKind::Mutex) != nullptr ? TRUE : FALSE;
}
