#include "install/version_numbers.h"

DWORD PackVersionNumber(DWORD n) {
  if (n <= 0xFFFF) return n;
  if (n % 100 >= 5) return 0;
  return (n / 100) * 10 + n % 10 + 5;
}

DWORD UnpackVersionNumber(DWORD n) {
  if (n % 10 < 5) return n;
  return (n / 10) * 100 + n % 10 - 5;
}

BOOL IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? TRUE : FALSE;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

const char* ParseHexField(const char* position, DWORD& number) {
  number = 0;
  if (position == nullptr || *position == '\0') return nullptr;
  const char* at = position;
  while (IsHexDigit(*at)) number = (number << 4) | static_cast<DWORD>(HexDigitValue(*at++));
  if (*at == '|') ++at;
  // A byte that is neither a digit nor the separator ends the list: reading on would not move.
  return at != position ? at : nullptr;
}
