// Numbers in texts: decimal and hexadecimal parsing, and decimal digits with optional full-width
// digits and thousands separators.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// Decimal digits up to the end of the text, at most 2,147,483,647; with a sign output, a leading
// "+" or "-" sets it to +1 or -1 (else it stays as it was). The empty text is 0. Nothing is stored in
// value on failure.
BOOL ParseDecimalInt(LPCSTR text, DWORD& value, int* sign = nullptr);

// [sign] digits [. digits] [e|E [sign] digits], each part optional but the text not empty; FALSE
// for anything else and for a magnitude beyond what a double holds.
BOOL ParseDecimal(double& value, LPCSTR text);

// Leading hexadecimal digits, without prefix, in 32 bits (higher digits fall off); 0 for none.
DWORD ParseHexString(LPCSTR text);

// The decimal digits of value ("0", "1", ... or the full-width "０", "１", ...), with "," after every
// third digit from the right when grouping. A negative value is its magnitude after "-". TRUE.
BOOL FormatNumberWithDigitTable(CString& out, int value, BOOL fullWidth, BOOL grouping);
