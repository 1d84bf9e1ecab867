/*
 * Translates between Windows-shaped and host paths by working on lists of components, not on raw
 * text. AppendComponents splits text and resolves dots for both directions, and Join writes a list
 * back as a host path. HostPath picks a root and a starting list, then appends the given text;
 * WindowsPath goes the other way by matching the list against the drives' host folders.
 * MappedWindowsPath runs both and compares the results. Relative input reads the process's current
 * folder at the time of the call.
 */
#include "platform/fs/path.h"

#include <unistd.h>

#include <vector>

#include "platform/base/lasterror.h"
#include "platform/fs/drive_table.h"

namespace plat::fs {

bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }

bool IsUncPath(std::string_view path) noexcept {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

namespace {

using Components = std::vector<std::string>;

// Appends the components of text, applying "." and ".." without ever climbing above the start.
void AppendComponents(Components& out, std::string_view text, bool (*separator)(char)) {
  std::size_t i = 0;
  // The bound includes text.size(), so a trailing separator yields one last empty part, which is
  // dropped; j + 1 then passes the end and stops the loop. With out holding home, u, the text
  // "..\x" leaves home, x.
  while (i <= text.size()) {
    std::size_t j = i;
    while (j < text.size() && !separator(text[j])) ++j;
    std::string_view part = text.substr(i, j - i);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    i = j + 1;
  }
}

bool IsSlash(char c) { return c == '/'; }

Components CurrentFolderComponents() {
  Components result;
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return result;  // no current folder: the Linux root stands in
    buffer.resize(buffer.size() * 2);
  }
  // Passing c_str() ends the text at its terminator; the whole buffer would carry its zero padding
  // into the last component.
  AppendComponents(result, buffer.c_str(), IsSlash);
  return result;
}

std::string Join(std::string_view root, const Components& components) {
  std::string result(root);
  for (const std::string& part : components) {
    if (result.empty() || result.back() != '/') result += '/';
    result += part;
  }
  return result.empty() ? "/" : result;
}

bool EndsWithLnk(const std::string& name) {
  if (name.size() < 4) return false;
  std::string_view tail = std::string_view(name).substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'l' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'k';
}

}  // namespace
}  // namespace plat::fs

namespace plat {

std::optional<std::string> HostPath(LPCSTR path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::string_view text(path);
  if (fs::IsUncPath(text)) {
    SetLastError(ERROR_BAD_NETPATH);
    return std::nullopt;
  }
  std::string root;
  fs::Components components;
  // The rest of a letter path starts from the drive's host folder, so "C:x" means the same as
  // "C:\x". Because that folder stays in root and not in components, ".." cannot climb out of it.
  if (text.size() >= 2 && text[1] == ':' && fs::DriveLetter(text[0]) != 0) {
    std::optional<fs::Drive> drive = fs::FindDrive(text[0]);
    if (!drive || !drive->hostFolder) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    root = *drive->hostFolder;
    text.remove_prefix(2);
  } else if (!text.empty() && fs::IsSeparator(text[0])) {
    root = "/";
  } else {
    root = "/";
    components = fs::CurrentFolderComponents();
  }
  fs::AppendComponents(components, text, fs::IsSeparator);
  if (!components.empty() && fs::EndsWithLnk(components.back()))
    components.back().replace(components.back().size() - 4, 4, ".desktop");
  return fs::Join(root, components);
}

std::string WindowsPath(std::string_view hostPath) {
  fs::Components components;
  if (hostPath.empty() || hostPath[0] != '/') components = fs::CurrentFolderComponents();
  fs::AppendComponents(components, hostPath, fs::IsSlash);

  std::optional<fs::Drive> best;
  std::size_t bestLength = 0;
  for (const fs::Drive& drive : fs::Drives()) {
    if (!drive.hostFolder) continue;
    fs::Components folder;
    fs::AppendComponents(folder, *drive.hostFolder, fs::IsSlash);
    // An equally long folder does not replace the earlier match. Testing best first lets a drive
    // on "/", which has zero components, match at all.
    if (folder.size() > components.size() || (best && folder.size() <= bestLength)) continue;
    bool prefix = true;
    for (std::size_t i = 0; i < folder.size() && prefix; ++i) prefix = folder[i] == components[i];
    if (!prefix) continue;
    best = drive;
    bestLength = folder.size();
  }

  std::string result;
  if (best) {
    result = std::string(1, best->letter) + ":\\";
  } else {
    result = "\\";
    bestLength = 0;
  }
  // The matched components are skipped: with C on /mnt/c, the path /mnt/c/Games/a gives
  // "C:\Games\a".
  for (std::size_t i = bestLength; i < components.size(); ++i) {
    if (result.back() != '\\') result += '\\';
    result += components[i];
  }
  return result;
}

}  // namespace plat

namespace plat::fs {

std::optional<std::string> MappedWindowsPath(std::string_view hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  Components components;
  AppendComponents(components, hostPath, IsSlash);
  std::string windows = WindowsPath(hostPath);
  // An empty result from HostPath compares unequal too. A host component "a\b" would come back as
  // two, a and b, and so is refused.
  if (HostPath(windows.c_str()) != Join("/", components)) return std::nullopt;
  return windows;
}

}  // namespace plat::fs
