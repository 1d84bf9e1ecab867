// Byte counts as the install page shows them.
#include <gtest/gtest.h>

#include "wizard/install_page.h"

namespace {

// Pins the text for a byte count: whole numbers for BYTE and KB, two decimals for MB and three for
// GB, with fractions cut off, not rounded.
TEST(FormatByteSize, UnitsAndTruncatedFractions) {
  struct Row {
    ULONGLONG bytes;
    const char* text;
  };
  // 1059061 bytes are just under 1.01 MB and so show 1.00; past 1024 GB the unit stays GB.
  const Row rows[] = {
      {0, "0 BYTE"},
      {1023, "1023 BYTE"},
      {1024, "1 KB"},
      {1048575, "1023 KB"},
      {1048576, "1.00 MB"},
      {1572864, "1.50 MB"},
      {1058013, "1.00 MB"},
      {1059061, "1.00 MB"},
      {1083179, "1.03 MB"},
      {1073741823, "1023.99 MB"},
      {1073741824, "1.000 GB"},
      {1610612736, "1.500 GB"},
      {1074790400, "1.000 GB"},
      {1075838976, "1.001 GB"},
      {5368709120ull, "5.000 GB"},
      {1099511627776ull, "1024.000 GB"},
  };
  for (const Row& r : rows) {
    CString text;
    FormatByteSize(r.bytes, text);
    EXPECT_EQ(text, r.text) << r.bytes;
  }
}

}  // namespace
