// Texts and bytes.
#include "fen/lib/textutil.h"

#include <cstring>

#include "fen/lib/log.h"
#include "fen/lib/osdep.h"

// Converts between text and bytes and copies text within a bound. Hex parsing leans on this
// function, which gives 0 for a character that is no hex digit; a caller that must tell "0" from
// bad input asks fen_isxdigit first. The address printers write into the caller's buffer and
// return it, with "ERROR" as the text for a wrong length.
int fen_hex_digit_value(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return 0;
}

int fen_isxdigit(int ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f') ? 1 : 0;
}

// "0x1F3" gives 0x1F and 0x30. The prefix is two characters long, so it leaves the odd or even
// count of n unchanged. A text of one character writes nothing, and bytes beyond the end of the
// text keep their old values.
void fen_hex_to_bytes(unsigned char* bytes, int32_t max_count, const char* text) {
  size_t n = std::strlen(text);
  const char* digits = text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) digits = text + 2;
  if (n < 2) return;
  for (int32_t i = 0; i < max_count; ++i) {
    const char* pair = digits + 2 * static_cast<size_t>(i);
    if (pair[0] == '\0') return;
    if (pair[1] == '\0') {
      // Only an odd text can end inside a pair: its last digit becomes a high nibble.
      if (n % 2 == 1) bytes[i] = static_cast<unsigned char>(fen_hex_digit_value(pair[0]) * 16);
      return;
    }
    bytes[i] = static_cast<unsigned char>(fen_hex_digit_value(pair[0]) * 16 + fen_hex_digit_value(pair[1]));
  }
}

void fen_dump_hex(const unsigned char* bytes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    fen_errout("%02x ", bytes[i]);
    if ((i + 1) % 16 == 0) fen_errout("\n");
  }
  fen_errout("\n");
}

char* fen_ipv4_to_string(const unsigned char* address, uint32_t length, char* buffer, size_t size) {
  if (length == 4) {
    fen_snprintf(buffer, size, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  } else {
    fen_snprintf(buffer, size, "ERROR");
  }
  return buffer;
}

char* fen_ipv6_to_string(const unsigned char* address, uint32_t length, char* buffer, size_t size) {
  if (length != 16) {
    fen_snprintf(buffer, size, "ERROR");
    return buffer;
  }
  unsigned groups[8];
  // The high byte comes first: 0x20 and 0x01 give 2001. Runs of zero groups are not shortened, so
  // the longest text needs 40 bytes with its terminator.
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(address[2 * i] << 8 | address[2 * i + 1]);
  fen_snprintf(buffer, size, "%x:%x:%x:%x:%x:%x:%x:%x", groups[0], groups[1], groups[2], groups[3], groups[4],
               groups[5], groups[6], groups[7]);
  return buffer;
}

// Answers 1 when text was cut: "abcd" into size 4 stores "abc". Size 0 also answers 1 and writes
// nothing, not even the terminator.
int fen_strcpy_bounded(char* destination, size_t size, const char* source) {
  if (size == 0) return 1;
  size_t length = std::strlen(source);
  size_t copied = length < size - 1 ? length : size - 1;
  std::memcpy(destination, source, copied);
  destination[copied] = '\0';
  return copied < length ? 1 : 0;
}
