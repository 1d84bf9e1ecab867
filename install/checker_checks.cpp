// The installed-file check (size and last-write time, in whole local seconds) and the disk-space check.
#include <algorithm>

#include "install/checker_app.h"
#include "install/checker_core.h"
#include "install/saturating.h"

namespace {

constexpr LONGLONG kTicksPerSecond = 10000000;
constexpr LONGLONG kSecondsPerDay = 86400;
// 1970-01-03 and 3000-01-01 as FILETIME values: times in between have a local calendar time in
// every zone, so whole seconds can be compared without the calendar.
constexpr ULONGLONG kFastRangeFirst = 116444736000000000ull + 2ull * kSecondsPerDay * kTicksPerSecond;
constexpr ULONGLONG kFastRangeLast = 441481536000000000ull;

ULONGLONG TicksOf(const FILETIME& time) { return (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Compares a listed last-write time with a file's as whole seconds of local calendar time, as
// CTime(FILETIME) sees them. Equal whole local seconds are the same calendar second, and seconds
// more than two days apart can never meet (offsets differ by at most a day); only the rest goes
// through the calendar, which is what costs.
class CLocalSecondsComparer {
 public:
  CLocalSecondsComparer() {
    FILETIME probe{}, local{};
    probe.dwHighDateTime = static_cast<DWORD>(kFastRangeFirst >> 32);
    probe.dwLowDateTime = static_cast<DWORD>(kFastRangeFirst);
    m_bFast = FileTimeToLocalFileTime(&probe, &local);
    m_offset = static_cast<LONGLONG>(TicksOf(local)) - static_cast<LONGLONG>(kFastRangeFirst);
  }

  // A listed time without a local calendar time matches no file.
  BOOL Same(const FILETIME& listed, const FILETIME& onDisk) const {
    const ULONGLONG a = TicksOf(listed), b = TicksOf(onDisk);
    if (m_bFast && InFastRange(a) && InFastRange(b)) {
      const LONGLONG secondsA = (static_cast<LONGLONG>(a) + m_offset) / kTicksPerSecond;
      const LONGLONG secondsB = (static_cast<LONGLONG>(b) + m_offset) / kTicksPerSecond;
      if (secondsA == secondsB) return TRUE;
      if (secondsA - secondsB > 2 * kSecondsPerDay || secondsB - secondsA > 2 * kSecondsPerDay) return FALSE;
    }
    const CTime listedTime(listed);
    if (listedTime.GetTime() <= 0) return FALSE;
    return listedTime == CTime(onDisk);
  }

 private:
  static bool InFastRange(ULONGLONG ticks) { return ticks >= kFastRangeFirst && ticks <= kFastRangeLast; }

  BOOL m_bFast = FALSE;
  LONGLONG m_offset = 0;
};

// The file's status by its path: missing, another size or another last-write second need an update.
BOOL IsUpToDate(const CCheckFile& file, const CString& path, const CLocalSecondsComparer& times) {
  WIN32_FIND_DATAA entry{};
  const HANDLE find = FindFirstFileA(path, &entry);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  FindClose(find);
  const ULONGLONG size = (ULONGLONG(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  if (size != file.m_qwSize) return FALSE;
  return times.Same(file.m_ftLastWrite, entry.ftLastWriteTime);
}

}  // namespace

int CCheckerCore::CheckInstalledFiles() {
  if (!Notify(UPDATE_NOTIFY_CHECK_STEP, nullptr, 0, 0)) return -99;

  m_updateFiles.RemoveAll();
  m_posEnum = nullptr;
  const CLocalSecondsComparer times;
  for (POSITION pos = m_allFiles.GetHeadPosition(); pos != nullptr;) {
    CCheckFile* file = m_allFiles.GetNext(pos);
    if (IsUpToDate(*file, m_strGameFolder + file->m_strName, times)) {
      m_qwBytesNeeded = SaturatingSubtract(m_qwBytesNeeded, file->m_qwSize);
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

  // The game folder's own file system counts, which need not be its drive's root (a home folder
  // on a partition of its own); before a first install the folder does not exist yet, and its
  // nearest existing parent is asked instead.
  ULARGE_INTEGER available{}, total{}, free{};
  CString asked = folder;
  while (!GetDiskFreeSpaceExA(asked, &available, &total, &free)) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return -93;
    asked.TrimRight("\\/");
    const int slash = std::max(asked.ReverseFind('\\'), asked.ReverseFind('/'));
    if (slash < 0) return -93;
    asked = asked.Left(slash + 1);
  }
  return m_qwBytesNeeded >= available.QuadPart ? -297 : 0;
}
