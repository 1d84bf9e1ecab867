// Decimal and hexadecimal texts, and numbers written from a digit table.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "util/number_text.h"

namespace {

struct IntCase {
  const char* text;
  bool withSign;
  std::optional<DWORD> value;  // nothing: refused
  int sign;                    // after the call, starting from 7
};

TEST(ParseDecimalInt, DigitsUpToTheLargestInt) {
  const IntCase cases[] = {
      {"2147483647", false, 2147483647u, 7},
      {"2147483648", false, std::nullopt, 7},
      {"99999999999999999999", false, std::nullopt, 7},
      {"", false, 0u, 7},
      {"007", false, 7u, 7},
      {"-15", true, 15u, -1},
      {"+15", true, 15u, 1},
      {"15", true, 15u, 7},  // no sign character: the sign stays
      {"-15", false, std::nullopt, 7},
      {"-", true, 0u, -1},
      {"1 2", false, std::nullopt, 7},
      {"12a", false, std::nullopt, 7},
      {"１２", false, std::nullopt, 7},  // full-width digits are no digits
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (c.withSign ? " with sign" : ""));
    DWORD value = 12345;
    int sign = 7;
    BOOL ok = ParseDecimalInt(c.text, value, c.withSign ? &sign : nullptr);
    EXPECT_EQ(ok != FALSE, c.value.has_value());
    EXPECT_EQ(value, c.value.value_or(12345u));
    EXPECT_EQ(sign, c.sign);
  }
}

struct DecimalCase {
  const char* text;
  std::optional<double> value;
};

TEST(ParseDecimal, FractionAndExponent) {
  const DecimalCase cases[] = {
      {"12.05", 12.05},
      {"1e3", 1000.0},
      {"-2.5E-1", -0.25},
      {"", std::nullopt},
      {"1x", std::nullopt},
      {"0.001", 0.001},   // leading zeros of the fraction count
      {"+3.5e+2", 350.0},
      {".5", 0.5},
      {"7.", 7.0},
      {"2e0", 2.0},
      {"1.5.2", std::nullopt},   // only the first point marks the fraction
      {"1e2.5", std::nullopt},   // a point after the exponent mark belongs to the exponent
      {"1E2e3", std::nullopt},   // "e" is the mark when both occur
      {"1e-", 1.0},              // an empty exponent is 0
      {"1e308", 1e308},
      {"10e308", std::nullopt},  // the leading digit's exponent passes 308
      {"9e308", std::nullopt},   // within the digit rule, but no double holds it
      {"1e-307", 1e-307},
      {"1e-308", std::nullopt},
      {"12e-308", 1.2e-307},
      {"0.5e-307", std::nullopt},  // a zero integer part has no digits
      {"- 1", std::nullopt},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    double value = -99;
    BOOL ok = ParseDecimal(value, c.text);
    ASSERT_EQ(ok != FALSE, c.value.has_value());
    // Scaling by ten one step at a time may lose a few units in the last place at the extremes.
    if (c.value) EXPECT_NEAR(value, *c.value, std::fabs(*c.value) * 1e-14);
    else EXPECT_EQ(value, -99);
  }
}

TEST(ParseDecimal, AbsentTextIsRefused) {
  double value = 0;
  EXPECT_FALSE(ParseDecimal(value, nullptr));
}

struct HexCase {
  const char* text;
  DWORD value;
};

TEST(ParseHexString, LeadingHexDigitsInThirtyTwoBits) {
  const HexCase cases[] = {
      {"1f", 31},           {"0x10", 0},  // no prefix: it stops at "x"
      {"FFffFFff", 0xFFFFFFFF}, {"123456789", 0x23456789},  // the highest digit falls off
      {"ab-cd", 0xAB},      {"", 0},      {"g1", 0}, {"7表", 7},
  };
  for (const HexCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ParseHexString(c.text), c.value);
  }
  EXPECT_EQ(ParseHexString(nullptr), 0u);
}

struct FormatCase {
  int value;
  bool fullWidth, grouping;
  const char* text;
};

TEST(FormatNumberWithDigitTable, DigitsFromTheTableWithCommas) {
  const FormatCase cases[] = {
      {1234567, false, true, "1,234,567"},
      {1234567, true, true, "１,２３４,５６７"},
      {1234567, false, false, "1234567"},
      {1234567, true, false, "１２３４５６７"},
      {0, false, true, "0"},
      {0, true, false, "０"},
      {999, false, true, "999"},
      {1000, false, true, "1,000"},
      {2147483647, false, true, "2,147,483,647"},
      {-1234, false, true, "-1,234"},
      {-2147483647 - 1, false, true, "-2,147,483,648"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.fullWidth ? " full-width" : "") << (c.grouping ? " grouped" : ""));
    CString out = "old text";
    EXPECT_TRUE(FormatNumberWithDigitTable(out, c.value, c.fullWidth, c.grouping));
    EXPECT_STREQ(out, c.text);
  }
}

}  // namespace
