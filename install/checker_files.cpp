// The install worker's small file operations: removing (also read-only) files, creating the folders
// of a path, renaming, and moving or copying a file.
#include <cstring>

#include "install/checker_core.h"

namespace {

// Clears the read-only attribute of an existing file; throws what CFile::SetStatus throws.
void ClearReadOnly(LPCSTR path, CFileStatus& status) {
  if ((status.m_attribute & CFile::readOnly) == 0) return;
  status.m_attribute = static_cast<BYTE>(status.m_attribute & ~CFile::readOnly);
  CFile::SetStatus(path, status);
}

// Bytes up to and including the last separator.
std::size_t DirectoryPartLength(LPCSTR path) {
  std::size_t length = 0;
  for (std::size_t i = 0; path[i] != '\0'; ++i)
    if (path[i] == '\\' || path[i] == '/') length = i + 1;
  return length;
}

}  // namespace

BOOL CCheckerCore::DeleteFile(LPCSTR path) {
  CFileStatus status;
  if (path == nullptr || !CFile::GetStatus(path, status)) return FALSE;
  try {
    ClearReadOnly(path, status);
    CFile::Remove(path);
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL CCheckerCore::CreateFolderPath(LPCSTR path, int* code) {
  if (code != nullptr) *code = 0;
  if (path == nullptr || std::strlen(path) >= _MAX_PATH) return FALSE;

  char drive[_MAX_DRIVE];
  char dir[_MAX_DIR];
  _splitpath(path, drive, dir, nullptr, nullptr);
  // _splitpath cuts a directory part that does not fit: such a path is refused, not shortened.
  const std::size_t dirLength = DirectoryPartLength(path);
  const std::size_t driveLength = std::strlen(drive);
  if (dirLength > driveLength && dirLength - driveLength >= _MAX_DIR) return FALSE;
  CString folders = CString(drive) + dir;

  LPCSTR text = folders;
  LPCSTR at = text;
  while (*at != '\0' && *at != '\\') at = CharNextA(at);
  if (*at == '\0' || at[1] == '\0') return TRUE;

  for (at = CharNextA(at);; at = CharNextA(at)) {
    if (*at != '\\' && *at != '\0') continue;
    const CString prefix(text, static_cast<int>(at - text));
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(prefix, &found);
    if (find == INVALID_HANDLE_VALUE) {
      if (!CreateDirectoryA(prefix, nullptr)) {
        if (code != nullptr) *code = 1;
        return FALSE;
      }
    } else {
      FindClose(find);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        if (code != nullptr) *code = 2;
        return FALSE;
      }
    }
    if (*at == '\0' || at[1] == '\0') return TRUE;
  }
}

BOOL CCheckerCore::RenameFile(LPCSTR oldPath, LPCSTR newPath) {
  if (oldPath == nullptr || newPath == nullptr) return FALSE;
  DeleteFile(newPath);
  CFileStatus status;
  if (!CFile::GetStatus(oldPath, status)) return FALSE;
  try {
    ClearReadOnly(oldPath, status);
    CFile::Rename(oldPath, newPath);
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL CCheckerCore::MoveOrCopyFile(LPCSTR source, LPCSTR destination, DWORD* error) {
  if (error != nullptr) *error = 0;
  if (source == nullptr || destination == nullptr) {
    if (error != nullptr) *error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  CFileStatus status;
  if (CFile::GetStatus(destination, status)) {
    try {
      ClearReadOnly(destination, status);
    } catch (CException* e) {
      e->Delete();  // the move or copy below then reports why it could not replace the file
    }
  }

  char sourceDrive[_MAX_DRIVE];
  char destinationDrive[_MAX_DRIVE];
  _splitpath(source, sourceDrive, nullptr, nullptr, nullptr);
  _splitpath(destination, destinationDrive, nullptr, nullptr, nullptr);
  const BOOL done = std::strcmp(sourceDrive, destinationDrive) == 0
                        ? MoveFileExA(source, destination, MOVEFILE_REPLACE_EXISTING)
                        : CopyFileA(source, destination, FALSE);
  if (!done && error != nullptr) *error = GetLastError();
  return done;
}
