#include "util/exact_path.h"

#include <cstring>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/fs/file_calls.h"
#include "platform/fs/roots.h"
#include "util/split_string.h"

namespace {

CString RootOf(const CString& path) {
  char root[MAX_PATH];
  std::memcpy(root, path.GetString(), static_cast<std::size_t>(path.GetLength()) + 1);
  PathStripToRootA(root);
  return CString(root);
}

// The framework's full path: the lexical full form, upper-cased on a volume that keeps no case,
// else with the last component as its directory entry spells it.
bool FrameworkFullPath(LPCSTR path, CString& full) {
  char buffer[MAX_PATH];
  DWORD length = GetFullPathNameA(path, MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  full = buffer;
  DWORD flags = 0;
  if (!GetVolumeInformationA(RootOf(full), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
  if ((flags & FILE_CASE_PRESERVED_NAMES) == 0) {
    full.MakeUpper();
    return true;
  }
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(full, &entry);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    full = full.Left(full.ReverseFind('\\') + 1) + entry.cFileName;
  }
  return true;
}

}  // namespace

int GetExactPathName(LPCSTR path, LPSTR buffer) {
  if (buffer == nullptr) return 0;
  buffer[0] = '\0';
  CString full;
  if (!FrameworkFullPath(path, full)) return 0;
  CString exact = RootOf(full);
  // A bare root leaves one empty component, and a root is no directory entry: it is not found.
  std::vector<CString> components = SplitString(full.Mid(exact.GetLength()), "\\");
  for (std::size_t i = 0; i < components.size(); ++i) {
    CString probe = exact;
    if (i > 0) probe += '\\';
    probe += components[i];
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(probe, &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    FindClose(find);
    if (i > 0) exact += '\\';
    exact += entry.cFileName;
    if (exact.GetLength() >= MAX_PATH) return 0;
  }
  std::memcpy(buffer, exact.GetString(), static_cast<std::size_t>(exact.GetLength()) + 1);
  return exact.GetLength();
}
