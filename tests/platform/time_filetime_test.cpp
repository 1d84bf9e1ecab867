// File times: the Unix mapping, calendar conversions, local conversions in two zones, CTime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/time/ctime.h"
#include "platform/time/filetime.h"

namespace {

// Puts the process in a time zone for one test and back afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The pointer from getenv may go stale once setenv runs, so the old value is copied into a
    // string first.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ itself, so tzset has to follow each change of the variable,
    // here and in the destructor.
    tzset();
  }
  ~ZoneScope() {
    // An unset TZ and an empty TZ mean different things, hence the optional: nothing saved leads
    // to unsetenv, not to an empty value.
    if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(FileTime, MapsToUnixTimeBothWays) {
  // File times count 100 ns ticks, and 116444736000000000 is the Unix epoch. The second case is
  // 15778368012345670 ticks past it: 1577836801 s, and 2345670 ticks left over give 234567000 ns.
  // One tick before the epoch rounds down to second -1 with 999999900 ns, so the nanoseconds never
  // go negative.
  struct Case {
    ULONGLONG fileTime;
    time_t seconds;
    long nanoseconds;
  } cases[] = {
      {132223104000000000ull, 1577836800, 0},
      {132223104012345670ull, 1577836801, 234567000},
      {116444736000000000ull, 0, 0},
      {116444735990000000ull, -1, 0},
      {116444735999999999ull, -1, 999999900},
  };
  for (const Case& c : cases) {
    timespec ts = plat::TimespecFromFileTime(plat::MakeFileTime(c.fileTime));
    EXPECT_EQ(ts.tv_sec, c.seconds) << c.fileTime;
    EXPECT_EQ(ts.tv_nsec, c.nanoseconds) << c.fileTime;
    EXPECT_EQ(plat::FileTimeValue(plat::FileTimeFromTimespec(ts)), c.fileTime);
  }
  // Twenty billion seconds before 1970 lies before 1601, where file times start, so the result is
  // clamped to 0.
  timespec ancient{-20000000000, 0};
  EXPECT_EQ(plat::FileTimeValue(plat::FileTimeFromTimespec(ancient)), 0u);
}

TEST(FileTime, ConvertsToAndFromCalendarTime) {
  struct Case {
    ULONGLONG fileTime;
    // The third member is the day of the week and the fourth the day: {2020, 1, 3, 1} is
    // Wednesday, 1 January.
    SYSTEMTIME parts;
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {132223104000000000ull, {2020, 1, 3, 1, 0, 0, 0, 0}},
      {132223104012345670ull, {2020, 1, 3, 1, 0, 0, 1, 234}},
      {132274080000000000ull, {2020, 2, 6, 29, 0, 0, 0, 0}},  // a leap day, a Saturday
      {125911584000000000ull, {2000, 1, 6, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    FILETIME ft = plat::MakeFileTime(c.fileTime);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << c.fileTime;
    EXPECT_EQ(st.wYear, c.parts.wYear);
    EXPECT_EQ(st.wMonth, c.parts.wMonth);
    EXPECT_EQ(st.wDayOfWeek, c.parts.wDayOfWeek) << c.fileTime;
    EXPECT_EQ(st.wDay, c.parts.wDay);
    EXPECT_EQ(st.wSecond, c.parts.wSecond);
    EXPECT_EQ(st.wMilliseconds, c.parts.wMilliseconds);
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    // The last four digits are below a millisecond: ...012345670 comes back as ...012340000.
    EXPECT_EQ(plat::FileTimeValue(back), c.fileTime / 10000 * 10000);  // milliseconds kept
  }
  // A value with the top bit set is refused.
  FILETIME huge = plat::MakeFileTime(1ull << 63);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  SYSTEMTIME badDay{2021, 2, 0, 29, 0, 0, 0, 0};
  FILETIME out;
  EXPECT_FALSE(SystemTimeToFileTime(&badDay, &out));
}

TEST(LocalFileTime, AddsTheOffsetInForceNow) {
  const FILETIME utc = plat::MakeFileTime(132223104000000000ull);
  {
    ZoneScope zone("UTC0");
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(plat::FileTimeValue(local), plat::FileTimeValue(utc));
    EXPECT_EQ(CTime(utc).GetTime(), 1577836800);
  }
  {
    // Central Europe: +1 h in winter, +2 h in summer.
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The expected offset comes from the present moment, not from the January date in utc: run in
    // summer, the test expects 7200 s, or 72000000000 ticks.
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(plat::FileTimeValue(local) - plat::FileTimeValue(utc),
              static_cast<ULONGLONG>(parts.tm_gmtoff) * 10000000ull);
    FILETIME back;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(plat::FileTimeValue(back), plat::FileTimeValue(utc));
  }
}

TEST(CTime, FromFileTimeFollowsTheLocalCalendarRouteInBothSeasons) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2021-01-15 12:00:00 UTC and 2021-07-15 12:00:00 UTC: one lies in the other half of the year.
  for (ULONGLONG ft : {132551856000000000ull, 132708240000000000ull}) {
    FILETIME utc = plat::MakeFileTime(ft);
    FILETIME local;
    SYSTEMTIME parts;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &parts));
    // The -1 leaves summer time to be worked out for the date itself, while the step before added
    // today's offset. Run in winter, the July time becomes 13:00 local, which is then read as
    // summer time and means 11:00 UTC. CTime(utc) has to give this same result.
    CTime byHand(parts, -1);
    EXPECT_EQ(CTime(utc), byHand) << ft;
    EXPECT_NE(byHand.GetTime(), 0);
    SYSTEMTIME again;
    ASSERT_TRUE(byHand.GetAsSystemTime(again));
    EXPECT_EQ(again.wHour, parts.wHour);
  }
}

TEST(CTime, UnconvertibleTimesGiveZero) {
  EXPECT_EQ(CTime(plat::MakeFileTime(~0ull)).GetTime(), 0);
  // Month 13 fails the calendar check, and the constructor reports that as time 0.
  SYSTEMTIME bad{2021, 13, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(CTime(bad).GetTime(), 0);
  EXPECT_EQ(CTime(1899, 12, 31, 0, 0, 0).GetTime(), 0);
  EXPECT_LT(CTime(100), CTime(200));
  EXPECT_GE(CTime::GetCurrentTime().GetTime(), 1577836800);
}

}  // namespace
