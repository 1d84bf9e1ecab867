/*
 * Answers free-space queries from statvfs, unless an override is stored for the path's drive. A
 * query turns its path into a host path, then into a drive letter, and looks that letter up in a
 * table of 26 slots guarded by one mutex. A filled slot either supplies one number for all three
 * results or makes the call fail, and statvfs is then not asked. The table is built on first use,
 * which also registers the hook that empties it.
 */
#include "platform/fs/disk_space.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/base/reset.h"
#include "platform/fs/drive_table.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/path.h"

namespace plat::fs {
namespace {

struct Replacement {
  bool replaced = false;
  // Empty while replaced is true means the query fails with ERROR_NOT_READY.
  std::optional<ULONGLONG> bytes;
};

struct Replacements {
  std::mutex mutex;
  std::array<Replacement, 26> drives;
};

void ClearReplacements();

Replacements& TheReplacements() {
  static Replacements* replacements = [] {
    auto* made = new Replacements;  // never destroyed: used during static destruction too
    plat::detail::AddResetHook(&ClearReplacements);
    return made;
  }();
  return *replacements;
}

void ClearReplacements() {
  Replacements& r = TheReplacements();
  std::lock_guard lock(r.mutex);
  r.drives = {};
}

Replacement ReplacementOf(char letter) {
  char upper = DriveLetter(letter);
  if (upper == 0) return {};
  Replacements& r = TheReplacements();
  std::lock_guard lock(r.mutex);
  // Copied out under the lock, so the caller works on a snapshot. For 'd' the index is 'D' - 'A' =
  // 3.
  return r.drives[upper - 'A'];
}

// The drive a path is on: its own letter, else the drive whose folder holds its host path.
char DriveOfPath(std::string_view path, const std::string& host) {
  if (path.size() >= 2 && path[1] == ':' && DriveLetter(path[0]) != 0) return DriveLetter(path[0]);
  std::string windows = plat::WindowsPath(host);
  // 0 stands for no drive; ReplacementOf then answers "not replaced" and the query goes on to
  // statvfs.
  return windows.size() >= 2 && windows[1] == ':' ? windows[0] : 0;
}

void Store(PULARGE_INTEGER out, ULONGLONG value) {
  if (out != nullptr) out->QuadPart = value;
}

}  // namespace

void ReplaceFreeBytes(char letter, std::optional<ULONGLONG> bytes) {
  char upper = DriveLetter(letter);
  if (upper == 0) return;
  Replacements& r = TheReplacements();
  std::lock_guard lock(r.mutex);
  r.drives[upper - 'A'] = Replacement{true, bytes};
}

}  // namespace plat::fs

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFree) {
  LPCSTR path = directory != nullptr ? directory : ".";
  std::optional<std::string> host = plat::HostPath(path);
  if (!host) return FALSE;
  plat::fs::Replacement replacement = plat::fs::ReplacementOf(plat::fs::DriveOfPath(path, *host));
  if (replacement.replaced) {
    if (!replacement.bytes) {
      SetLastError(ERROR_NOT_READY);
      return FALSE;
    }
    plat::fs::Store(freeToCaller, *replacement.bytes);
    plat::fs::Store(totalBytes, *replacement.bytes);
    plat::fs::Store(totalFree, *replacement.bytes);
    return TRUE;
  }
  struct statvfs info {};
  if (::statvfs(host->c_str(), &info) != 0) {
    plat::SetLastErrorFromErrno(errno, host->c_str());
    return FALSE;
  }
  // Block counts are in f_frsize units, with f_bsize as the fallback for a zero: 1000 blocks of
  // 4096 give 4096000 bytes.
  const ULONGLONG unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  plat::fs::Store(freeToCaller, static_cast<ULONGLONG>(info.f_bavail) * unit);
  plat::fs::Store(totalBytes, static_cast<ULONGLONG>(info.f_blocks) * unit);
  plat::fs::Store(totalFree, static_cast<ULONGLONG>(info.f_bfree) * unit);
  return TRUE;
}
