// The drive table: which host folder and drive kind each letter stands for. Default: C: is the
// Linux root, a fixed disk; tests and the host file change it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plat {

// The values of GetDriveTypeA.
enum class DriveKind : UINT { Unknown = 0, NoRoot = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

}  // namespace plat

namespace plat::fs {

struct Drive {
  char letter;                            // 'A' to 'Z'
  std::optional<std::string> hostFolder;  // absolute, no trailing '/' (except "/"); none: unmapped
  DriveKind kind;
};

// Every letter with an entry, in letter order.
std::vector<Drive> Drives();
std::optional<Drive> FindDrive(char letter);

// Letters are taken in either case; a host folder is made absolute and lexically normal.
void SetDrive(char letter, std::optional<std::string> hostFolder, DriveKind kind);
void RemoveDrive(char letter);

// 'A' to 'Z' for an ASCII letter, else 0.
char DriveLetter(char c) noexcept;

}  // namespace plat::fs
