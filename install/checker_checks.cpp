// The installed-file check (size and last-write time, in whole local seconds) and the disk-space check.
#include "install/checker_app.h"
#include "install/checker_core.h"

namespace {

// A listed time that has no local calendar time cannot match any file on disk.
BOOL IsUpToDate(const CCheckFile& file, const CString& path) {
  CFileStatus status;
  if (!CFile::GetStatus(path, status)) return FALSE;
  if (status.m_size != file.m_qwSize) return FALSE;
  const CTime listed(file.m_ftLastWrite);
  if (listed.GetTime() <= 0) return FALSE;
  return listed == status.m_mtime;
}

}  // namespace

int CCheckerCore::CheckInstalledFiles() {
  if (!Notify(UPDATE_NOTIFY_CHECK_STEP, nullptr, 0, 0)) return -99;

  m_updateFiles.RemoveAll();
  m_posEnum = nullptr;
  for (POSITION pos = m_allFiles.GetHeadPosition(); pos != nullptr;) {
    CCheckFile* file = m_allFiles.GetNext(pos);
    if (IsUpToDate(*file, m_strGameFolder + file->m_strName)) {
      m_qwBytesNeeded -= file->m_qwSize;
      continue;
    }
    file->SetUpdate();
    m_updateFiles.AddTail(file);
  }

  if (!Notify(UPDATE_NOTIFY_CHECK_STEP, nullptr, 1, 0)) return -99;
  return GetUpdateCount();
}

int CCheckerCore::CheckDiskSpace() {
  CString folder;
  if (!m_pApp->GetGameFolder(folder)) return -500;

  char drive[_MAX_DRIVE] = {};
  _splitpath(folder, drive, nullptr, nullptr, nullptr);
  // A folder without a drive is asked about as it stands: its file system is the one that counts.
  const CString root = drive[0] != '\0' ? CString(drive) : folder;
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExA(root, &available, &total, &free)) return -93;
  return m_qwBytesNeeded >= available.QuadPart ? -297 : 0;
}
