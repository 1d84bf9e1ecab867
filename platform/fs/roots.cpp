/*
 * Finds the root of a path from its text alone; GetDriveTypeA also looks the letter up in the
 * drive table. PathStripToRootA and AfxGetRoot test for a letter, then a UNC path, then a single
 * separator. The UNC test must precede the last one, which a UNC path would pass as well.
 */
#include "platform/fs/roots.h"

#include <string_view>

#include "platform/fs/drive_table.h"
#include "platform/fs/path.h"

namespace {

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && plat::fs::DriveLetter(path[0]) != 0;
}

// The length of "\\server\share" at the start of a UNC path.
std::size_t UncRootLength(std::string_view path) {
  // Starts behind the two leading separators, so the caller must have checked IsUncPath. For
  // "\\srv\share\x" the scan stops at 5, steps to 6 and returns 11.
  std::size_t i = 2;
  while (i < path.size() && !plat::fs::IsSeparator(path[i])) ++i;  // server
  if (i < path.size()) ++i;
  while (i < path.size() && !plat::fs::IsSeparator(path[i])) ++i;  // share
  return i;
}

}  // namespace

UINT GetDriveTypeA(LPCSTR rootPath) {
  if (rootPath == nullptr) return DRIVE_FIXED;  // the current folder lies on the Linux root
  std::string_view root(rootPath);
  if (root.size() == 1 && plat::fs::IsSeparator(root[0])) return DRIVE_FIXED;
  if (HasDrive(root) && (root.size() == 2 || (root.size() == 3 && plat::fs::IsSeparator(root[2])))) {
    if (std::optional<plat::fs::Drive> drive = plat::fs::FindDrive(root[0]))
      return static_cast<UINT>(drive->kind);
  }
  return DRIVE_NO_ROOT_DIR;
}

BOOL PathIsUNCA(LPCSTR path) { return path != nullptr && plat::fs::IsUncPath(path) ? TRUE : FALSE; }

BOOL PathStripToRootA(LPSTR path) {
  if (path == nullptr) return FALSE;
  std::string_view text(path);
  if (HasDrive(text)) {
    if (text.size() >= 3 && plat::fs::IsSeparator(text[2])) {
      path[2] = '\\';
      path[3] = '\0';
    } else {
      // The text is cut in place and cannot grow, so "C:" and "C:x" both become "C:" here, while
      // AfxGetRoot adds the backslash.
      path[2] = '\0';
    }
    return TRUE;
  }
  if (plat::fs::IsUncPath(text)) {
    path[UncRootLength(text)] = '\0';
    return TRUE;
  }
  if (!text.empty() && plat::fs::IsSeparator(text[0])) {
    path[1] = '\0';
    return TRUE;
  }
  path[0] = '\0';
  return FALSE;
}

void AfxGetRoot(LPCSTR path, CString& root) {
  root.Empty();
  if (path == nullptr) return;
  std::string_view text(path);
  if (HasDrive(text)) {
    root = CString(text.substr(0, 2));
    root += '\\';
  } else if (plat::fs::IsUncPath(text)) {
    std::string unc(text.substr(0, UncRootLength(text)));
    for (char& c : unc)
      if (c == '/') c = '\\';
    root = CString(unc);
    root += '\\';
  } else if (!text.empty() && plat::fs::IsSeparator(text[0])) {
    root = "\\";
  }
}
