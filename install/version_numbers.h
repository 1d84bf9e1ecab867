// Small helpers of the version record: the packed form of a version number and the hexadecimal
// fields of a stored list.
#pragma once

#include "platform/base/types.h"

// Up to 65535 a number stays; above, the hundreds become tens with 5 added to the last digit, or
// 0 when the tens and ones are 5 or more (100002 → 10007, 65536 → 0).
DWORD PackVersionNumber(DWORD n);
// The inverse for packed numbers: a last digit of 5 or more gives back the hundreds.
DWORD UnpackVersionNumber(DWORD n);

BOOL IsHexDigit(char c);
// 0 to 15; 0 for any other character.
int HexDigitValue(char c);
// One field of a list: a run of hexadecimal digits (none gives 0), then one "|" skipped. Answers
// the position after the field, or null at the end of the text or where nothing could be read.
const char* ParseHexField(const char* position, DWORD& number);
