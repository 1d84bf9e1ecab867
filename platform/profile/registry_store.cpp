/*
 * Gives callers the hive from the store file under a lock shared between processes. ReadHive and
 * ChangeHive each take a StoreLock, check how that went and call LoadHive while the lock is in
 * scope; no hive is kept between calls. The lock sits on a file of its own because the store file
 * is replaced by a rename: a lock on the old file would not stop someone who opens the new one.
 */
#include "platform/profile/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/base/lasterror.h"
#include "platform/base/reset.h"
#include "platform/fs/atomic_write.h"
#include "platform/fs/special_folders.h"

namespace plat::registry {
namespace {

constexpr std::chrono::milliseconds kDefaultLockWait{10000};

// Read once as each StoreLock is built, so a new wait does not affect a call already waiting.
std::atomic<std::chrono::milliseconds::rep> g_lockWaitMs{kDefaultLockWait.count()};

void RestoreLockWait() { g_lockWaitMs = kDefaultLockWait.count(); }

std::string StoreFolder() { return plat::fs::ConfigHome() + "/starter"; }

// The config folder and our folder below it, both private when we make them.
bool MakeStoreFolder() {
  // The outer folder comes first, as mkdir makes one level only. EEXIST may also mean a plain file
  // of that name, hence the directory check afterwards.
  for (const std::string& folder : {plat::fs::ConfigHome(), StoreFolder()}) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  return ::stat(StoreFolder().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class StoreLock {
 public:
  // Failure shows only in Locked and MissingFolder, so the caller must ask before touching the
  // store.
  StoreLock(int operation, bool makeFolder) {
    if (makeFolder && !MakeStoreFolder()) return;
    fd_ = ::open((StoreFolder() + "/registry.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      // With O_CREAT a missing lock file is made, so ENOENT points to the folder.
      missingFolder_ = errno == ENOENT;
      return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lockWaitMs.load());
    // flock has no timeout, so it is tried without blocking every 2 ms until the deadline. Even a
    // wait of zero gets one try.
    while (::flock(fd_, operation | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    locked_ = true;
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  bool Locked() const { return locked_; }
  // Reading without a folder is reading an empty store: nothing to lock.
  bool MissingFolder() const { return missingFolder_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  bool missingFolder_ = false;
};

// ERROR_SUCCESS with the hive (empty when there is no file yet), else ERROR_BADDB.
DWORD LoadHive(Hive& hive) {
  int fd = ::open(StorePath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only an absent file counts as empty. Taking other failures as empty would let ChangeHive
    // write over a store it could not read.
    if (errno != ENOENT) return ERROR_BADDB;
    hive = Hive();
    return ERROR_SUCCESS;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return ERROR_BADDB;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::optional<Hive> parsed = ParseStore(text);
  if (!parsed) return ERROR_BADDB;
  hive = std::move(*parsed);
  return ERROR_SUCCESS;
}

}  // namespace

std::string StorePath() { return StoreFolder() + "/registry.json"; }

void SetLockWait(std::chrono::milliseconds wait) {
  // The static's initializer runs once, so the hook is added once however often this is called.
  static const bool registered = (plat::detail::AddResetHook(&RestoreLockWait), true);
  (void)registered;
  g_lockWaitMs = wait.count();
}

DWORD ReadHive(Hive& hive) {
  StoreLock lock(LOCK_SH, false);
  // Asked before Locked, which is false in this case too.
  if (lock.MissingFolder()) {
    hive = Hive();
    return ERROR_SUCCESS;
  }
  if (!lock.Locked()) return ERROR_BADDB;
  return LoadHive(hive);
}

DWORD ChangeHive(const std::function<DWORD(Hive& hive, bool& changed)>& change) {
  StoreLock lock(LOCK_EX, true);
  if (!lock.Locked()) return ERROR_BADDB;
  Hive hive;
  if (DWORD loaded = LoadHive(hive); loaded != ERROR_SUCCESS) return loaded;
  bool changed = false;
  // On a refusal, or with changed left false, the edited copy is dropped and the file stays as it
  // was.
  if (DWORD result = change(hive, changed); result != ERROR_SUCCESS || !changed) return result;

  plat::fs::ReplaceOptions options;
  options.mode = 0600;
  options.tempPath = StorePath() + ".tmp." + std::to_string(::getpid());
  // The lock is still held here and goes only at return, so no other call loads the hive between
  // our read and our write.
  int error = plat::fs::ReplaceFileContents(StorePath(), FormatStore(hive), options);
  return error == 0 ? ERROR_SUCCESS : plat::ErrorFromErrno(error, StorePath().c_str());
}

}  // namespace plat::registry
