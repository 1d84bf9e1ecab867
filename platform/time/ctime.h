// CTime: seconds of the wall clock (never virtual), built as the framework builds it. A time that
// cannot be converted gives the CTime 0, never an exception.
#pragma once

#include <ctime>

#include "platform/base/types.h"
#include "platform/time/filetime.h"

class CTime {
 public:
  CTime() noexcept = default;
  CTime(std::time_t time) noexcept : m_time(time) {}  // NOLINT: implicit, as the framework's
  // Local calendar time through mktime with tm_isdst = nDST (-1: let the zone decide).
  CTime(int year, int month, int day, int hour, int minute, int second, int nDST = -1) noexcept;
  CTime(const SYSTEMTIME& time, int nDST = -1) noexcept;
  // FileTimeToLocalFileTime, FileTimeToSystemTime, then the SYSTEMTIME route: as
  // CCheckerCore::CheckInstalledFiles does by hand and CFile::GetStatus does with a file's time.
  CTime(const FILETIME& time, int nDST = -1) noexcept;

  static CTime GetCurrentTime() noexcept;

  std::time_t GetTime() const noexcept { return m_time; }
  int GetYear() const noexcept;
  int GetMonth() const noexcept;
  int GetDay() const noexcept;
  int GetHour() const noexcept;
  int GetMinute() const noexcept;
  int GetSecond() const noexcept;
  int GetDayOfWeek() const noexcept;  // 1 = Sunday
  // The local calendar time; FALSE when it cannot be represented.
  BOOL GetAsSystemTime(SYSTEMTIME& time) const noexcept;

  friend bool operator==(CTime a, CTime b) noexcept { return a.m_time == b.m_time; }
  friend bool operator!=(CTime a, CTime b) noexcept { return a.m_time != b.m_time; }
  friend bool operator<(CTime a, CTime b) noexcept { return a.m_time < b.m_time; }
  friend bool operator>(CTime a, CTime b) noexcept { return a.m_time > b.m_time; }
  friend bool operator<=(CTime a, CTime b) noexcept { return a.m_time <= b.m_time; }
  friend bool operator>=(CTime a, CTime b) noexcept { return a.m_time >= b.m_time; }

 private:
  std::time_t m_time = 0;
};
