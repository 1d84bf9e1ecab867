// Test control of the drive table, the special folders and the free space, until the next Reset.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/fs/drive_table.h"
#include "platform/fs/special_folders.h"

namespace plat::test {

// A drive entry; without a host folder the letter has a kind but no files (calls fail with 3).
void SetDrive(char letter, std::optional<std::string> hostFolder, plat::DriveKind kind);
void RemoveDrive(char letter);
// A special folder's host path; nothing makes it unavailable.
void SetFolder(plat::Folder folder, std::optional<std::string> hostPath);
// The free bytes GetDiskFreeSpaceExA reports for the drive; nothing makes the call fail.
void SetFreeBytes(char letter, std::optional<ULONGLONG> bytes);

}  // namespace plat::test
