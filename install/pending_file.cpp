// CPendingFile: temporary file beside the destination, renamed over it when complete.
#include "install/pending_file.h"

#include <algorithm>
#include <cstdint>

#include "install/download_constants.h"

namespace {

// The file-exception cause that goes with a Windows error number of a failed rename.
int CauseOfRenameError(DWORD error) {
  // The cause ends up as the value of the write-failed notification: a destination held open by
  // another program, for example, arrives as sharingViolation. Numbers not listed become
  // genericException.
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_NETPATH: return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return CFileException::accessDenied;
    case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
    case ERROR_DISK_FULL: return CFileException::diskFull;
    default: return CFileException::genericException;
  }
}

// FNV-1a, 64 bits: two long names cut to the same start keep apart by their hash.
std::uint64_t HashOf(const char* text, int length) {
  std::uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < length; ++i) {
    // Without the cast, a byte from 0x80 up could be sign-extended and flip the upper bits of the
    // hash as well.
    hash ^= static_cast<unsigned char>(text[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The longest start of text, at most `most` bytes, that does not end inside a UTF-8 sequence.
int CutAtCharacter(const char* text, int length, int most) {
  if (length <= most) return length;
  // text[cut] is the first byte left out. For 61 C3 A9 and most 2 it is A9, a continuation byte,
  // so the cut moves back to 1 and drops the whole character.
  int cut = most;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// Discard is noexcept and calls this, so no exception may get out.
void RemoveQuietly(const CString& path) {
  try {
    CFile::Remove(path);
  } catch (CException* e) {
    e->Delete();
  }
}

}  // namespace

CPendingFile::~CPendingFile() { Discard(); }

CString CPendingFile::WorkingPathOf(const CString& destination) {
  // Without a separator both searches give -1: the folder becomes empty and the name is the whole
  // text. For "data\a.bin" the result 4 splits it into "data\" and "a.bin".
  const int slash = std::max(destination.ReverseFind('\\'), destination.ReverseFind('/'));
  const CString folder = destination.Left(slash + 1);
  const CString name = destination.Mid(slash + 1);
  CString tail;
  // The hash covers the full name before any cut. The same destination gives the same working path
  // each time, so a leftover from a broken run is overwritten by the next Open.
  tail.Format("%c%016llx%s", kDownloadWorkingMark, static_cast<unsigned long long>(HashOf(name, name.GetLength())),
              kDownloadTempSuffix);
  // Only the name's start is shortened; the tail with the hash stays whole.
  const int kept = CutAtCharacter(name, name.GetLength(), kMostNameComponentBytes - tail.GetLength());
  return folder + name.Left(kept) + tail;
}

BOOL CPendingFile::Open(LPCSTR destination, CFileException* error) {
  // One object serves many files in turn; an earlier one that was not committed is dropped here.
  Discard();
  m_strDestination = destination;
  // The result is not checked: if the folder is missing, opening the working file below fails and
  // reports it.
  MakeSureDirectoryPathExists(destination);

  CFileStatus status;
  if (CFile::GetStatus(destination, status)) {
    // A rename cannot replace a folder, so this is refused before anything is downloaded.
    if ((status.m_attribute & CFile::directory) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      if (error != nullptr) {
        error->m_cause = CFileException::accessDenied;
        error->m_lOsError = ERROR_ACCESS_DENIED;
        error->m_strFileName = destination;
      }
      return FALSE;
    }
    if ((status.m_attribute & CFile::readOnly) != 0) {
      status.m_attribute = static_cast<BYTE>(status.m_attribute & ~CFile::readOnly);
      try {
        CFile::SetStatus(destination, status);
      } catch (CException* e) {
        // The rename replaces the file whatever its attribute; nothing depends on this.
        e->Delete();
      }
    }
  }

  const CString temp = WorkingPathOf(m_strDestination);
  if (!m_file.Open(temp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, error)) return FALSE;
  // Recorded only after a successful open, so that Discard does not delete a file this object
  // never opened.
  m_strTemp = temp;
  return TRUE;
}

BOOL CPendingFile::SetTimes(const FILETIME& creation, const FILETIME& lastWrite) {
  // The last-write time also serves as the access time.
  return SetFileTime(m_file.m_hFile, &creation, &lastWrite, &lastWrite);
}

void CPendingFile::Commit() {
  try {
    // The file was opened for exclusive use, so it must be closed before it can be renamed.
    m_file.Close();
  } catch (CException*) {
    Discard();
    throw;
  }
  if (!MoveFileExA(m_strTemp, m_strDestination, MOVEFILE_REPLACE_EXISTING)) {
    // Fetched before Discard, whose own system calls may overwrite the last error.
    const DWORD error = GetLastError();
    Discard();
    AfxThrowFileException(CauseOfRenameError(error), static_cast<LONG>(error), m_strDestination);
  }
  // The working path no longer exists; emptying it leaves a later Discard nothing to delete.
  m_strTemp.Empty();
}

void CPendingFile::Discard() noexcept {
  // Abort closes without throwing, and the file must be closed before it can be removed.
  if (IsOpen()) m_file.Abort();
  if (!m_strTemp.IsEmpty()) {
    RemoveQuietly(m_strTemp);
    m_strTemp.Empty();
  }
}
