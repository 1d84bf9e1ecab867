// File times: calendar arithmetic on 100-ns units since 1601-01-01 UTC.
#include "platform/time/filetime.h"

#include <climits>

#include "platform/base/lasterror.h"

namespace {

constexpr ULONGLONG kUnitsPerSecond = 10000000ull;
constexpr ULONGLONG kUnitsPerDay = kUnitsPerSecond * 86400ull;
// 369 years of 365 days plus 89 leap days: 134685 + 89. The century years 1700, 1800 and 1900 have
// none.
constexpr long long kDaysFrom1601To1970 = 134774;
constexpr long long kSecondsFrom1601To1970 = kDaysFrom1601To1970 * 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the well-known era method).
long long DaysFromCivil(long long y, unsigned m, unsigned d) noexcept {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month offsets below the same for all years.
  y -= m <= 2;
  // An era is 400 years. Subtracting 399 first makes the division round down for negative years,
  // so yoe stays within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March, with March as month 0. 29 February is month 11: (153 * 11 + 2) / 5 = 337,
  // plus 28 gives 365, the last day of a leap year.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
  // 1970-01-01, era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) noexcept {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. The last term matters only on the last day of
  // an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of DaysFromCivil; mp is again 0 for March and 11 for February.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // Undoes the shift of January and February into the previous year.
  y += m <= 2;
}

bool IsLeap(unsigned y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table unchecked.
unsigned DaysInMonth(unsigned y, unsigned m) noexcept {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// The UTC offset in force now, in seconds east of Greenwich.
long long CurrentUtcOffset() noexcept {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the conversion fails, the offset is 0 and local time equals UTC.
  if (localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

BOOL Shift(const FILETIME* in, FILETIME* out, long long seconds) noexcept {
  if (in == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG value = plat::FileTimeValue(*in);
  // The size of the shift is kept unsigned and its sign applied separately, because a FILETIME
  // covers the full unsigned 64-bit range.
  ULONGLONG delta = static_cast<ULONGLONG>(seconds < 0 ? -seconds : seconds) * kUnitsPerSecond;
  // Tested before the arithmetic, so a result below 0 or above 2^64 - 1 is refused instead of
  // wrapping. With an offset of -5 h, a UTC time one hour into 1601 fails, and *out is not
  // written.
  if (seconds < 0 ? value < delta : value > ~0ull - delta) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = plat::MakeFileTime(seconds < 0 ? value - delta : value + delta);
  return TRUE;
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) noexcept {
  return Shift(utc, local, CurrentUtcOffset());
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) noexcept {
  return Shift(local, utc, -CurrentUtcOffset());
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) noexcept {
  if (time == nullptr || out == nullptr || plat::FileTimeValue(*time) >= (1ull << 63)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG value = plat::FileTimeValue(*time);
  long long days = static_cast<long long>(value / kUnitsPerDay);
  ULONGLONG rest = value % kUnitsPerDay;
  long long year;
  unsigned month, day;
  // days counts from 1601 and CivilFromDays from 1970, hence the subtraction; dates before 1970 go
  // in as negative numbers.
  CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
  out->wYear = static_cast<WORD>(year);
  out->wMonth = static_cast<WORD>(month);
  out->wDay = static_cast<WORD>(day);
  out->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  out->wHour = static_cast<WORD>(rest / (3600 * kUnitsPerSecond));
  out->wMinute = static_cast<WORD>(rest / (60 * kUnitsPerSecond) % 60);
  out->wSecond = static_cast<WORD>(rest / kUnitsPerSecond % 60);
  // A millisecond is 10000 units; what is left below it is dropped.
  out->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out) noexcept {
  // The order matters: the month is known to be 1 to 12 before DaysInMonth uses it as an index.
  if (time == nullptr || out == nullptr || time->wYear < 1601 || time->wYear > 30827 || time->wMonth < 1 ||
      time->wMonth > 12 || time->wDay < 1 || time->wDay > DaysInMonth(time->wYear, time->wMonth) ||
      time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59 || time->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Years from 1601 on make the sum non-negative, so the cast below is exact. Even the end of
  // 30827 stays under the 2^63 limit of FileTimeToSystemTime.
  long long days = DaysFromCivil(time->wYear, time->wMonth, time->wDay) + kDaysFrom1601To1970;
  ULONGLONG value = static_cast<ULONGLONG>(days) * kUnitsPerDay +
                    (time->wHour * 3600ull + time->wMinute * 60ull + time->wSecond) * kUnitsPerSecond +
                    time->wMilliseconds * 10000ull;
  *out = plat::MakeFileTime(value);
  return TRUE;
}

// Compares the joined 64-bit values, as the halves alone do not give the order. Both pointers must
// be valid.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) noexcept {
  ULONGLONG x = plat::FileTimeValue(*a);
  ULONGLONG y = plat::FileTimeValue(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

namespace plat {

FILETIME FileTimeFromTimespec(const timespec& time) noexcept {
  if (time.tv_sec < -kSecondsFrom1601To1970) return MakeFileTime(0);
  ULONGLONG seconds = static_cast<ULONGLONG>(time.tv_sec + kSecondsFrom1601To1970);
  // The limit leaves room for one more second, so adding the nanoseconds cannot overflow; later
  // times are held at the largest value.
  if (seconds > (~0ull - kUnitsPerSecond) / kUnitsPerSecond) return MakeFileTime(~0ull);
  return MakeFileTime(seconds * kUnitsPerSecond + static_cast<ULONGLONG>(time.tv_nsec) / 100);
}

timespec TimespecFromFileTime(const FILETIME& time) noexcept {
  ULONGLONG value = FileTimeValue(time);
  timespec out{};
  // The epoch is subtracted after the division, so the remainder is never negative, even before
  // 1970. One unit before the epoch gives tv_sec = -1 and tv_nsec = 999999900.
  out.tv_sec = static_cast<time_t>(value / kUnitsPerSecond) - kSecondsFrom1601To1970;
  out.tv_nsec = static_cast<long>(value % kUnitsPerSecond) * 100;
  return out;
}

}  // namespace plat
