/*
 * Hands test settings for drives, folders and free space to plat::fs and keeps no state itself.
 */
#include "platform/test/drives.h"

#include "platform/fs/disk_space.h"

namespace plat::test {

void SetDrive(char letter, std::optional<std::string> hostFolder, plat::DriveKind kind) {
  plat::fs::SetDrive(letter, std::move(hostFolder), kind);
}

void RemoveDrive(char letter) { plat::fs::RemoveDrive(letter); }

// An empty hostPath is passed on, not skipped: it makes the folder unavailable.
void SetFolder(plat::Folder folder, std::optional<std::string> hostPath) {
  plat::fs::ReplaceFolder(folder, std::move(hostPath));
}

void SetFreeBytes(char letter, std::optional<ULONGLONG> bytes) { plat::fs::ReplaceFreeBytes(letter, bytes); }

}  // namespace plat::test
