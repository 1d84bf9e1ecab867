// The error slot and the mapping of socket errors onto the library's codes.
#include <gtest/gtest.h>

#include <cerrno>

#include "tarn/lib/os.h"
#include "tarn/lib/tarn.h"

namespace {

// Pairs each socket error number with the library code it must become. Numbers without a code of
// their own, such as 10022 and 5, give -999, while zero and negative values pass through, so a
// value that is already a library code survives a second mapping.
TEST(TarnErrors, WindowsSocketsNumbersMapOntoTheLibraryCodes) {
  struct Case {
    int32_t os;
    int32_t code;
  };
  const Case cases[] = {
      {10035, -28}, {10058, -33}, {10091, -1}, {10092, -2},  {10014, -3},    {10093, -4},  {10061, -19},
      {10054, -13}, {10036, -23}, {10055, -16}, {10057, -30}, {10042, -32},  {10022, -999}, {10004, -999},
      {10101, -999}, {5, -999},   {0, 0},       {-104, -104}, {-113, -113},
  };
  for (const Case& c : cases) EXPECT_EQ(tarn_error_from_os(c.os), c.code) << c.os;
}

// Two steps are chained: errno to a Windows Sockets number, then that number to a library code.
TEST(TarnErrors, ErrnoValuesBecomeTheirWindowsSocketsNumbers) {
  struct Case {
    int error_number;
    int32_t code;
  };
  const Case cases[] = {
      {EAGAIN, -28},      {EINPROGRESS, -23}, {ECONNREFUSED, -19}, {ECONNRESET, -13}, {EPIPE, -33},
      {ENOTCONN, -30},    {ENOBUFS, -16},     {EADDRINUSE, -22},   {EINVAL, -999},    {EIO, -999},
      {EHOSTUNREACH, -15}, {EMFILE, -5},      {ETIMEDOUT, -20},
  };
  for (const Case& c : cases) EXPECT_EQ(tarn_error_from_os(tarn_wsa_from_errno(c.error_number)), c.code) << c.error_number;
}

// Both setters feed what tarn_last_error reads: a raw 10035 reads back as -28, but -113 stays
// -113.
TEST(TarnErrors, StoredLibraryCodesComeBackUnchanged) {
  tarn_set_error(-113);
  EXPECT_EQ(tarn_last_error(), -113);
  tarn_os_set_error(10035);
  EXPECT_EQ(tarn_last_error(), -28);
  tarn_set_error(0);
  EXPECT_EQ(tarn_last_error(), 0);
}

}  // namespace
