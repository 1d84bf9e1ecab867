/*
 * Keeps one optional entry per drive letter in a fixed array of 26, guarded by a mutex. The
 * functions that take a letter fold it to upper case first and treat anything else as no drive, so
 * the array index stays in range. Look-ups hand out copies, which stay valid after the lock is
 * released. The table starts with its defaults on first use, and the reset hook registered then
 * restores them.
 */
#include "platform/fs/drive_table.h"

#include <array>
#include <filesystem>
#include <mutex>

#include "platform/base/reset.h"

namespace plat::fs {
namespace {

struct Table {
  std::mutex mutex;
  std::array<std::optional<Drive>, 26> drives;
};

void SetDefaults(Table& table) {
  table.drives = {};
  table.drives['C' - 'A'] = Drive{'C', std::string("/"), DriveKind::Fixed};
}

void ResetTable();

Table& TheTable() {
  static Table* table = [] {
    auto* made = new Table;  // never destroyed: file calls may run during static destruction
    SetDefaults(*made);
    plat::detail::AddResetHook(&ResetTable);
    return made;
  }();
  return *table;
}

void ResetTable() {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  SetDefaults(table);
}

std::string NormalFolder(const std::string& folder) {
  std::filesystem::path path(folder);
  if (path.is_relative()) path = std::filesystem::current_path() / path;
  // Works on the text alone, without looking at the disk: "/srv/a/../b/" becomes "/srv/b/", and
  // the loop below then cuts it to "/srv/b".
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

char DriveLetter(char c) noexcept {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

std::vector<Drive> Drives() {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  std::vector<Drive> result;
  for (const auto& drive : table.drives)
    if (drive) result.push_back(*drive);
  return result;
}

std::optional<Drive> FindDrive(char letter) {
  char upper = DriveLetter(letter);
  if (upper == 0) return std::nullopt;
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return table.drives[upper - 'A'];
}

void SetDrive(char letter, std::optional<std::string> hostFolder, DriveKind kind) {
  char upper = DriveLetter(letter);
  if (upper == 0) return;
  // Done before locking, so the path work and the current-folder query don't hold up other users
  // of the table.
  if (hostFolder) hostFolder = NormalFolder(*hostFolder);
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  // Without a host folder the letter still has an entry and Drives lists it; RemoveDrive is what
  // empties the slot.
  table.drives[upper - 'A'] = Drive{upper, std::move(hostFolder), kind};
}

void RemoveDrive(char letter) {
  char upper = DriveLetter(letter);
  if (upper == 0) return;
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  table.drives[upper - 'A'].reset();
}

}  // namespace plat::fs
