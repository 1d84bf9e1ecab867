/*
 * Converts between numbers and their decimal or hexadecimal texts. Decimal parsing rests on one
 * helper that reads a run of digits; ParseDecimal cuts its text into integer, fraction and
 * exponent, gives each to that helper and combines the results. Formatting works the other way,
 * from the last digit to the first.
 */
#include "util/number_text.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

constexpr DWORD kMaxDecimalInt = 2147483647;
// The largest and smallest decimal exponents of a double's leading digit that the parser takes.
constexpr long long kMaxExponent = 308;
constexpr long long kMinExponent = -307;

const char* const kAsciiDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kFullWidthDigits[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};

// An empty text gives 0, which is what lets ParseDecimal pass parts that are absent. The sign may
// already be stored when a later character makes the call fail.
BOOL ParseDecimalIntPart(std::string_view text, DWORD& value, int* sign) {
  // Without a sign output a "+" or "-" falls through to the digit check and is refused, as in the
  // fraction "1.-5".
  if (sign != nullptr && !text.empty() && (text[0] == '+' || text[0] == '-')) {
    *sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  unsigned long long result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return FALSE;
    result = result * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the 64-bit sum cannot overflow however long the text is.
    if (result > kMaxDecimalInt) return FALSE;
  }
  value = static_cast<DWORD>(result);
  return TRUE;
}

int SignificantDigits(DWORD value) {
  int digits = 0;
  for (; value != 0; value /= 10) ++digits;
  return digits;
}

}  // namespace

BOOL ParseDecimalInt(LPCSTR text, DWORD& value, int* sign) {
  return ParseDecimalIntPart(text != nullptr ? std::string_view(text) : std::string_view(), value, sign);
}

BOOL ParseDecimal(double& value, LPCSTR text) {
  if (text == nullptr || text[0] == '\0') return FALSE;
  std::string_view all(text);
  std::size_t exponentMark = all.find('e');
  // A second exponent mark or point stays inside one of the parts and fails there as a non-digit.
  if (exponentMark == std::string_view::npos) exponentMark = all.find('E');
  std::string_view mantissa = all.substr(0, exponentMark);
  std::string_view exponentText = exponentMark == std::string_view::npos ? std::string_view() : all.substr(exponentMark + 1);
  std::size_t fractionMark = mantissa.find('.');
  std::string_view integerText = mantissa.substr(0, fractionMark);
  std::string_view fractionText = fractionMark == std::string_view::npos ? std::string_view() : mantissa.substr(fractionMark + 1);

  int sign = 1;
  int exponentSign = 1;
  DWORD integerPart = 0;
  DWORD fractionDigits = 0;
  DWORD exponent = 0;
  if (!ParseDecimalIntPart(integerText, integerPart, &sign) || !ParseDecimalIntPart(fractionText, fractionDigits, nullptr) ||
      !ParseDecimalIntPart(exponentText, exponent, &exponentSign))
    return FALSE;

  // The fraction's digits are tenths, hundredths, ...: leading zeros count.
  double scale = 1;
  // "1.05" has fraction value 5 and two digits, so scale is 100 and the result 1.05.
  for (std::size_t i = 0; i < fractionText.size(); ++i) scale *= 10;
  double result = integerPart + fractionDigits / scale;
  if (sign < 0) result = -result;

  // The power of ten of the leading digit: 1 for 12, and -1 for an integer part of 0.
  long long leading = SignificantDigits(integerPart) - 1;
  if (exponentSign > 0) {
    // Checked before the loop, which also bounds its length, as the exponent may be as large as
    // 2147483647. "12.5e3" gives 1 + 3 = 4 and passes.
    if (leading + exponent > kMaxExponent) return FALSE;
    for (DWORD i = 0; i < exponent; ++i) result *= 10;
  } else {
    if (leading - exponent < kMinExponent) return FALSE;
    for (DWORD i = 0; i < exponent; ++i) result /= 10;
  }
  // The digit rule lets 9e308 through, which no double holds.
  if (!std::isfinite(result)) return FALSE;
  value = result;
  return TRUE;
}

// Stops at the first other character, so "0x1F" gives 0 because of the "x".
DWORD ParseHexString(LPCSTR text) {
  DWORD value = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    DWORD digit;
    if (*p >= '0' && *p <= '9') digit = static_cast<DWORD>(*p - '0');
    else if (*p >= 'a' && *p <= 'f') digit = static_cast<DWORD>(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') digit = static_cast<DWORD>(*p - 'A' + 10);
    else break;
    // Unsigned wrap-around keeps the last eight digits: "123456789" gives 0x23456789.
    value = value * 16 + digit;
  }
  return value;
}

BOOL FormatNumberWithDigitTable(CString& out, int value, BOOL fullWidth, BOOL grouping) {
  const char* const* digits = fullWidth ? kFullWidthDigits : kAsciiDigits;
  // The magnitude in unsigned arithmetic, so that INT_MIN has one too.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  std::string text;  // built from the right, one digit (and its separator) at a time
  int position = 0;
  do {
    // A piece is a string because a full-width digit takes several bytes; inserting it whole keeps
    // them in order.
    std::string piece = digits[magnitude % 10];
    // For 1234567 the digit 4 at position 3 becomes "4," before "567", and 1 at position 6 becomes
    // "1,".
    if (grouping && position > 0 && position % 3 == 0) piece += ',';
    text.insert(0, piece);
    magnitude /= 10;
    ++position;
  } while (magnitude != 0);
  if (value < 0) text.insert(0, "-");
  out = CString(text);
  return TRUE;
}
