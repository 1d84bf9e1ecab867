// FILETIME (100 ns since 1601-01-01 UTC), SYSTEMTIME and their conversions.
#pragma once

#include <ctime>

#include "platform/base/types.h"

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

// Adds the UTC offset in force now (not the one of the time converted), as Windows does.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) noexcept;
// The inverse: subtracts the UTC offset in force now.
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) noexcept;
// Plain calendar arithmetic; fails (error 87) for values of 2^63 and above.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) noexcept;
// Fails (error 87) for a field out of range; the day of the week is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out) noexcept;
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) noexcept;

namespace plat {

inline constexpr ULONGLONG kFileTimeOfUnixEpoch = 116444736000000000ull;

constexpr ULONGLONG FileTimeValue(const FILETIME& time) noexcept {
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
constexpr FILETIME MakeFileTime(ULONGLONG value) noexcept {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Unix seconds = (ft - epoch) / 10^7 (rounded down), nanoseconds = (ft mod 10^7) * 100; times
// before 1601 become 0.
FILETIME FileTimeFromTimespec(const timespec& time) noexcept;
timespec TimespecFromFileTime(const FILETIME& time) noexcept;

}  // namespace plat
