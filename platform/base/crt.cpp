// Run-time helpers: saturating atoi, the classic rand, MulDiv, Windows-shaped path parts.
#include "platform/base/crt.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Parses numbers, generates pseudo-random ones, scales integers, splits and joins paths, compares
// text and steps through UTF-8. The path functions write through CopyPart and Append, which cut to
// the buffer and terminate the result. Both stepping functions measure characters with
// SequenceLength. The only state kept between calls is this generator value, one per thread, so
// crt_srand affects just the calling thread.
thread_local std::uint32_t t_randState = 1;

bool IsBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }
unsigned char FoldAscii(unsigned char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Copies [from, to) into out (outSize bytes with its terminator), cut to fit; out may be null.
void CopyPart(const char* from, const char* to, char* out, std::size_t outSize) noexcept {
  if (out == nullptr) return;
  std::size_t n = static_cast<std::size_t>(to - from);
  // One byte is kept for the terminator: the 3-byte drive buffer takes the two characters "C:".
  if (n > outSize - 1) n = outSize - 1;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

// Appends text to path (capacity _MAX_PATH with its terminator), cut to fit.
void Append(char* path, std::size_t& used, const char* text, std::size_t length) noexcept {
  // used never passes _MAX_PATH - 1, so this cannot wrap; once the path is full, room is 0 and
  // later pieces are dropped.
  std::size_t room = _MAX_PATH - 1 - used;
  if (length > room) length = room;
  std::memcpy(path + used, text, length);
  used += length;
  path[used] = '\0';
}

}  // namespace

int crt_atoi(const char* text) noexcept {
  if (text == nullptr) return 0;
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  // One above INT_MAX is the magnitude of INT_MIN, so a clamped negative number becomes exactly
  // INT_MIN, while a positive one is cut to INT_MAX on return.
  constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > kLimit) value = kLimit;  // further digits cannot bring it back
  }
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

int crt_rand() noexcept {
  // Unsigned arithmetic wraps modulo 2^32. From state 1 this gives 2745024, and the shift and mask
  // then yield 41.
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<int>((t_randState >> 16) & 0x7FFF);
}

void crt_srand(unsigned int seed) noexcept { t_randState = seed; }

int MulDiv(int number, int numerator, int denominator) noexcept {
  if (denominator == 0) return -1;
  std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  std::int64_t quotient = product / denominator;
  std::int64_t remainder = product % denominator;
  std::int64_t absRemainder = remainder < 0 ? -remainder : remainder;
  // Widened before the negation, because -INT_MIN does not fit an int.
  std::int64_t absDenominator = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
  // Division truncates toward zero, so a remainder of at least half the divisor moves the quotient
  // one step outward: 7 * 1 / 2 is 3 remainder 1 and becomes 4. The sign comes from the operands
  // because the quotient may be 0, as in -1 * 1 / 2, which becomes -1.
  if (2 * absRemainder >= absDenominator) quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
  if (quotient > INT_MAX || quotient < INT_MIN) return -1;
  return static_cast<int>(quotient);
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) noexcept {
  if (path == nullptr) path = "";
  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    CopyPart(p, p + 2, drive, _MAX_DRIVE);
    p += 2;
  } else {
    // The empty range still writes a terminator, so the caller's drive buffer holds "".
    CopyPart(p, p, drive, _MAX_DRIVE);
  }
  const char* end = p + std::strlen(p);
  const char* lastSeparator = nullptr;
  for (const char* q = p; q < end; ++q) {
    if (IsSeparator(*q)) lastSeparator = q;
  }
  // The dot is sought only from here on, so a dot in a directory name, as in "a.b\c", starts no
  // extension.
  const char* nameStart = lastSeparator != nullptr ? lastSeparator + 1 : p;
  CopyPart(p, nameStart, dir, _MAX_DIR);
  const char* dot = nullptr;
  for (const char* q = nameStart; q < end; ++q) {
    if (*q == '.') dot = q;
  }
  // The last dot divides the name and stays with the extension: "a.tar.gz" gives "a.tar" and
  // ".gz".
  const char* nameEnd = dot != nullptr ? dot : end;
  CopyPart(nameStart, nameEnd, fname, _MAX_FNAME);
  CopyPart(nameEnd, end, ext, _MAX_EXT);
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) noexcept {
  if (path == nullptr) return;
  std::size_t used = 0;
  path[0] = '\0';
  if (drive != nullptr && *drive != '\0') {
    // Only the first character is taken, so "C" and "C:" both give "C:".
    Append(path, used, drive, 1);
    Append(path, used, ":", 1);
  }
  if (dir != nullptr && *dir != '\0') {
    std::size_t n = std::strlen(dir);
    Append(path, used, dir, n);
    if (!IsSeparator(dir[n - 1])) Append(path, used, "\\", 1);
  }
  if (fname != nullptr) Append(path, used, fname, std::strlen(fname));
  if (ext != nullptr && *ext != '\0') {
    if (*ext != '.') Append(path, used, ".", 1);
    Append(path, used, ext, std::strlen(ext));
  }
}

int _mbsicmp(const unsigned char* a, const unsigned char* b) noexcept {
  return _mbsnbicmp(a, b, SIZE_MAX);
}

int _mbsnbicmp(const unsigned char* a, const unsigned char* b, std::size_t bytes) noexcept {
  for (std::size_t i = 0; i < bytes; ++i) {
    unsigned char x = FoldAscii(a[i]);
    unsigned char y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // The bytes are equal here, so a zero ends both texts at once.
    if (x == 0) return 0;
  }
  return 0;
}

namespace {

// The length of the well-formed UTF-8 sequence at p (1 for a malformed byte).
std::size_t SequenceLength(const unsigned char* p) noexcept {
  unsigned char lead = p[0];
  std::size_t length;
  std::uint32_t min;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) { length = 2; min = 0x80; }
  else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; min = 0x800; }
  else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; min = 0x10000; }
  else return 1;
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for length 2, 3 or 4.
  std::uint32_t cp = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    // A terminator fails this test too, so a sequence cut off by the end of the text is not read
    // past it.
    if ((p[i] & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values above 0x10FFFF count as malformed: E0 80 80 decodes to
  // 0, below the minimum 0x800, so its lead byte stands alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  return length;
}

}  // namespace

LPSTR CharNextA(LPCSTR current) noexcept {
  if (current == nullptr) return nullptr;
  if (*current == '\0') return const_cast<LPSTR>(current);
  return const_cast<LPSTR>(current + SequenceLength(reinterpret_cast<const unsigned char*>(current)));
}

LPSTR CharPrevA(LPCSTR start, LPCSTR current) noexcept {
  if (start == nullptr || current == nullptr || current <= start) return const_cast<LPSTR>(start);
  // The previous character starts at most 4 bytes back, at a position whose sequence ends here.
  for (std::size_t back = 4; back >= 2; --back) {
    // Keeps the candidate from falling before start.
    if (static_cast<std::size_t>(current - start) < back) continue;
    const char* candidate = current - back;
    if (SequenceLength(reinterpret_cast<const unsigned char*>(candidate)) == back) return const_cast<LPSTR>(candidate);
  }
  // No longer sequence ends at current, so the byte before it is a character by itself.
  return const_cast<LPSTR>(current - 1);
}
