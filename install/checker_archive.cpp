// The local archive install: every file of an archive that belongs to the parsed file information is
// copied into the game folder with the archive's times.
#include <algorithm>
#include <memory>

#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/packed_data.h"

namespace {

// Installs files from a local archive read strictly front to back. InstallFromArchive checks the
// magic and the list number, stores the version numbers and then calls CopyArchiveEntry once per
// entry; each call must leave the archive positioned at the next entry. The file list has to be
// parsed beforehand, because its number is compared with the archive's. The first failure ends the
// job with one of these codes, and files copied before it stay in place.
enum : int {
  kNoGameFolder = -500,
  kCannotOpen = -499,
  kBadMagic = -498,
  kOtherList = -497,
  kCannotCreate = -496,
  kCopyFailed = -495,
  kBadArchive = -494,
};

constexpr WORD kArchiveMagic = 0x4C43;
constexpr DWORD kCopyBufferLimit = 0x600000;

// Frees the block on every way out of the copy, exceptions included. An empty file still asks for
// one byte, so null can only mean a failed allocation. Copying is disabled because two owners
// would free the block twice.
struct HeapBlock {
  explicit HeapBlock(DWORD size) : data(static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1))) {}
  ~HeapBlock() {
    if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
  }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  BYTE* data;
};

// A half-copied file must not look complete: it goes.
void RemoveQuietly(const CString& path) {
  // CFile::Remove throws when it fails; swallowing that lets the caller still report the error
  // that led here.
  try {
    CFile::Remove(path);
  } catch (CException* e) {
    e->Delete();
  }
}

}  // namespace

int CCheckerCore::InstallFromArchive() {
  CString gameFolder;
  if (!m_pApp->GetGameFolder(gameFolder)) return kNoGameFolder;
  AppendBackslash(gameFolder);

  CFile archive;
  // The archive is sought under m_strGameFolder, which must already end in a backslash, while the
  // files go to the folder the application services return.
  if (!archive.Open(m_strGameFolder + m_strArchiveName, CFile::modeReadWrite)) return kCannotOpen;

  WORD magic = 0;
  if (!packed::ReadWord(archive, magic) || magic != kArchiveMagic) return kBadMagic;
  ULONGLONG listNumber = 0;
  if (!ReadPackedNumber(archive, listNumber)) return kBadArchive;
  // Compared in 64 bits before any narrowing, so 0x100000001 does not pass for list number 1.
  if (listNumber != m_dwListNumber) return kOtherList;

  ULONGLONG first = 0, second = 0;
  DWORD archiveField = 0, fileCount = 0;
  if (!ReadPackedNumber(archive, first) || !ReadPackedNumber(archive, second)) return kBadArchive;
  m_dwVersion1 = static_cast<DWORD>(first);
  m_dwVersion2 = static_cast<DWORD>(second);
  if (!packed::ReadDword(archive, archiveField) || !packed::ReadDword(archive, fileCount)) return kBadArchive;
  m_dwArchiveField = archiveField;
  Notify(UPDATE_NOTIFY_ARCHIVE_STEP, nullptr, fileCount, 0);

  for (DWORD index = 0; index < fileCount; ++index) {
    const int result = CopyArchiveEntry(archive, index, gameFolder);
    if (result != 0) return result;
  }

  archive.Close();
  Notify(UPDATE_NOTIFY_ARCHIVE_STEP, nullptr, 0, 0);
  return 0;
}

int CCheckerCore::CopyArchiveEntry(CFile& archive, DWORD index, const CString& gameFolder) {
  DWORD size = 0;
  FILETIME creation{}, lastWrite{};
  CString raw, name;
  // The reads follow the stored order: size, creation time, last-write time, name. The file's data
  // comes directly after.
  if (!packed::ReadDword(archive, size) || !packed::ReadFileTime(archive, creation) ||
      !packed::ReadFileTime(archive, lastWrite) || !ReadPackedString(archive, raw))
    return kBadArchive;
  // The name is checked before it is joined to the game folder, so a refused one creates neither
  // directory nor file.
  if (!packed::DecodeName(raw, name) || !packed::IsSafeRelativeName(name)) return kBadArchive;
  Notify(UPDATE_NOTIFY_ARCHIVE_FILE, name, index, 0);

  const CString path = gameFolder + name;
  MakeSureDirectoryPathExists(path);
  CFile output;
  if (!output.Open(path, CFile::modeCreate | CFile::modeWrite)) return kCannotCreate;

  HeapBlock buffer(std::min(size, kCopyBufferLimit));
  if (buffer.data == nullptr) {
    output.Abort();
    RemoveQuietly(path);
    m_nReplyDetail = CFileException::genericException;
    return kCopyFailed;
  }
  try {
    // Setting the full length first makes a lack of disk space show up before any data is copied.
    output.SetLength(size);
    output.SeekToBegin();
    for (DWORD left = size; left > 0;) {
      // A file of 14 MiB is copied in pieces of 6, 6 and 2 MiB, since the limit 0x600000 is 6 MiB.
      const UINT piece = std::min(left, kCopyBufferLimit);
      // The archive ending inside the data is a bad archive; no byte that was not read is written.
      if (archive.Read(buffer.data, piece) != piece) {
        output.Abort();
        RemoveQuietly(path);
        return kBadArchive;
      }
      output.Write(buffer.data, piece);
      left -= piece;
    }
    // Closing can throw as well, so it stays inside the try block.
    output.Close();
  } catch (CException* e) {
    const CFileException* fileError = dynamic_cast<CFileException*>(e);
    m_nReplyDetail = fileError != nullptr ? fileError->m_cause : CFileException::genericException;
    e->Delete();
    // Abort closes the handle without throwing; the file has to be closed before it can be
    // removed.
    output.Abort();
    RemoveQuietly(path);
    return kCopyFailed;
  }

  // The times are set after the close, since writing would change the last-write time again. The
  // installed-file check compares that time, so a wrong one would mark the file for update. A
  // failure here leaves the copied file in place.
  try {
    CFileStatus status;
    if (CFile::GetStatus(path, status)) {
      status.m_ctime = CTime(creation);
      status.m_mtime = CTime(lastWrite);
      CFile::SetStatus(path, status);
    }
  } catch (CException* e) {
    const CFileException* fileError = dynamic_cast<CFileException*>(e);
    m_nReplyDetail = fileError != nullptr ? fileError->m_cause : CFileException::genericException;
    e->Delete();
    return kCopyFailed;
  }
  return 0;
}
