// CTime on the C library's local-time conversions.
#include "platform/time/ctime.h"

namespace {

// localtime_r fills the caller's own tm instead of a shared static one. It gives null when the
// year does not fit in tm_year, and the getters turn that into 0.
bool Local(std::time_t time, std::tm& out) noexcept { return localtime_r(&time, &out) != nullptr; }

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int nDST) noexcept {
  // A field out of range returns early and leaves m_time at its initial 0. The day is tested only
  // against 31, so mktime carries 31 April over to 1 May.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = nDST;
  std::time_t t = std::mktime(&parts);
  // mktime reports failure as -1, which is stored as the CTime 0.
  m_time = t == static_cast<std::time_t>(-1) ? 0 : t;
}

CTime::CTime(const SYSTEMTIME& time, int nDST) noexcept
    : CTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, nDST) {}

CTime::CTime(const FILETIME& time, int nDST) noexcept {
  FILETIME local;
  SYSTEMTIME parts;
  // The first step adds the offset in force now, while mktime removes the one in force on that
  // date, so the two need not cancel: with +1 h now and 0 h then, 12:00 UTC comes back as 13:00
  // UTC. If either conversion fails, m_time stays 0.
  if (FileTimeToLocalFileTime(&time, &local) && FileTimeToSystemTime(&local, &parts)) *this = CTime(parts, nDST);
}

CTime CTime::GetCurrentTime() noexcept { return CTime(std::time(nullptr)); }

int CTime::GetYear() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_year + 1900 : 0; }
int CTime::GetMonth() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_mon + 1 : 0; }
int CTime::GetDay() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_mday : 0; }
int CTime::GetHour() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_hour : 0; }
int CTime::GetMinute() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_min : 0; }
int CTime::GetSecond() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_sec : 0; }
// tm_wday runs from 0 to 6, so adding 1 keeps 0 free for a failed conversion.
int CTime::GetDayOfWeek() const noexcept { std::tm t{}; return Local(m_time, t) ? t.tm_wday + 1 : 0; }

BOOL CTime::GetAsSystemTime(SYSTEMTIME& time) const noexcept {
  std::tm t{};
  // The years match the range SystemTimeToFileTime accepts. The test precedes the first store, so
  // FALSE leaves the caller's structure untouched.
  if (!Local(m_time, t) || t.tm_year + 1900 < 1601 || t.tm_year + 1900 > 30827) return FALSE;
  time.wYear = static_cast<WORD>(t.tm_year + 1900);
  time.wMonth = static_cast<WORD>(t.tm_mon + 1);
  time.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  time.wDay = static_cast<WORD>(t.tm_mday);
  time.wHour = static_cast<WORD>(t.tm_hour);
  time.wMinute = static_cast<WORD>(t.tm_min);
  time.wSecond = static_cast<WORD>(t.tm_sec);
  time.wMilliseconds = 0;
  return TRUE;
}
