// The stored list of the version record: writing and reading "PL" in a registry key or a settings file.
#include <cstdio>
#include <cstring>
#include <memory>

#include "install/post_install_constants.h"
#include "install/version_info.h"
#include "install/version_numbers.h"
#include "util/scrambler.h"
#include "util/text64.h"

namespace {

// Turns a list of 32-bit words into one line of printable text and back, and moves that text in
// and out of a registry value or a settings file. StoredText and WordsOf are mirror images: the
// layers one puts on, the other takes off in reverse order, so a change to either needs its
// counterpart in the other. The class methods check the target, store or fetch the text and leave
// the conversion to that pair. Reading needs the seed that was used for writing.
constexpr char kValueName[] = "PL";
constexpr char kIniSection[] = "Main";
constexpr DWORD kIniBufferSize = 4096;
constexpr DWORD kMaxStoredBytes = 1 << 20;  // far beyond any list; keeps size + 1 in range
constexpr int kMaxWords = 1 << 16;
constexpr int kMaxWordText = 9;  // eight hexadecimal digits and "|"

struct ScrambledText {
  void operator()(char* text) const { FreeScrambledString(text); }
};

// The index counts from 0 at the first byte after m0, so that byte is masked with m0 itself; the
// sum wraps at 256. XOR undoes itself, so writing and reading share this mask.
BYTE RollingMask(BYTE m0, std::size_t index) { return static_cast<BYTE>(m0 + kVersionRollingStep * index); }

// The stored text of the words, or null when memory or the scrambler fails.
std::unique_ptr<char[]> StoredText(DWORD seed, const DWORD* words, int count) {
  if (words == nullptr || count <= 0 || count > kMaxWords) return nullptr;
  const std::size_t listCapacity = static_cast<std::size_t>(count) * kMaxWordText + 1;
  std::unique_ptr<char[]> list(new (afx_nothrow) char[listCapacity]);
  if (!list) return nullptr;
  std::size_t used = 0;
  // Each pass overwrites the previous NUL: 0x1f and 0 become "1f|0|". A 32-bit word prints at most
  // eight digits, so the capacity is enough.
  for (int i = 0; i < count; ++i)
    used += static_cast<std::size_t>(std::snprintf(list.get() + used, listCapacity - used, "%x%c", words[i], '|'));

  char* scrambledText = nullptr;
  if (!ScrambleString(list.get(), seed, &scrambledText)) return nullptr;
  const std::unique_ptr<char, ScrambledText> scrambled(scrambledText);

  const std::size_t length = std::strlen(scrambled.get());
  const std::size_t blockSize = length + 2;  // m0, the scrambled text, its NUL
  std::unique_ptr<BYTE[]> block(new (afx_nothrow) BYTE[blockSize]);
  if (!block) return nullptr;
  const BYTE m0 = LOBYTE(GetTickCount());
  block[0] = m0;
  // Running to i == length masks the NUL too: for three scrambled characters blockSize is 5 and
  // block[1] to block[4] are filled.
  for (std::size_t i = 0; i <= length; ++i)
    block[1 + i] = static_cast<BYTE>(static_cast<BYTE>(scrambled.get()[i]) ^ RollingMask(m0, i));

  const std::size_t textCapacity = EncodedText64Length(blockSize);
  std::unique_ptr<char[]> text(new (afx_nothrow) char[textCapacity]);
  if (!text || EncodeText64(block.get(), blockSize, text.get(), textCapacity) == 0) return nullptr;
  return text;
}

// The words of a stored text: TRUE when it decodes and holds at least count numbers.
BOOL WordsOf(const char* text, DWORD seed, DWORD* words, int count) {
  if (text == nullptr || words == nullptr || count <= 0) return FALSE;
  const std::size_t n = std::strlen(text);
  // Four symbols carry three bytes, so 8 symbols give 27 / 4 = 6. The byte allocated beyond
  // capacity is for the NUL set at bytes[got].
  const std::size_t capacity = 3 * (n + 1) / 4;
  std::unique_ptr<BYTE[]> bytes(new (afx_nothrow) BYTE[capacity + 1]);
  if (!bytes) return FALSE;
  const std::size_t got = DecodeText64(text, bytes.get(), capacity);
  if (got == 0) return FALSE;
  const BYTE m0 = bytes[0];
  for (std::size_t i = 1; i < got; ++i) bytes[i] ^= RollingMask(m0, i - 1);
  bytes[got] = 0;  // a damaged text may have lost its NUL

  char* listText = nullptr;
  if (!UnscrambleString(reinterpret_cast<const char*>(bytes.get() + 1), seed, &listText)) return FALSE;
  const std::unique_ptr<char, ScrambledText> list(listText);

  int parsed = 0;
  DWORD number = 0;
  // Numbers beyond count are counted but not stored, so a longer list still succeeds. With count
  // 2, "a|b|c|" stores 0xa and 0xb and gives TRUE; "a|" gives FALSE although words[0] has already
  // been overwritten.
  for (const char* at = ParseHexField(list.get(), number); at != nullptr; at = ParseHexField(at, number)) {
    if (parsed < count) words[parsed] = number;
    ++parsed;
  }
  return parsed >= count ? TRUE : FALSE;
}

}  // namespace

BOOL CMMORPGBaseVersionInfo::WriteRegList(HKEY key, DWORD seed, const DWORD* words, int count) {
  if (key == nullptr) return FALSE;
  std::unique_ptr<char[]> text = StoredText(seed, words, count);
  if (!text) return FALSE;
  // The size of a REG_SZ value includes its NUL, hence the + 1.
  return RegSetValueExA(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.get()),
                        static_cast<DWORD>(std::strlen(text.get()) + 1)) == ERROR_SUCCESS;
}

BOOL CMMORPGBaseVersionInfo::WriteIniList(LPCSTR path, DWORD seed, const DWORD* words, int count) {
  if (path == nullptr) return FALSE;
  std::unique_ptr<char[]> text = StoredText(seed, words, count);
  if (!text) return FALSE;
  return WritePrivateProfileStringA(kIniSection, kValueName, text.get(), path);
}

BOOL CMMORPGBaseVersionInfo::ReadRegList(HKEY key, DWORD seed, DWORD* words, int count) {
  if (key == nullptr) return FALSE;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
      size > kMaxStoredBytes)
    return FALSE;
  std::unique_ptr<BYTE[]> text(new (afx_nothrow) BYTE[size + 1]);
  if (!text) return FALSE;
  // The value may change between the two queries: one that has grown no longer fits and fails
  // here, and the type is checked again. On success size holds the bytes really read.
  if (RegQueryValueExA(key, kValueName, nullptr, &type, text.get(), &size) != ERROR_SUCCESS || type != REG_SZ)
    return FALSE;
  text[size] = 0;  // a value stored without its terminator
  return WordsOf(reinterpret_cast<const char*>(text.get()), seed, words, count);
}

BOOL CMMORPGBaseVersionInfo::ReadIniList(LPCSTR path, DWORD seed, DWORD* words, int count) {
  if (path == nullptr) return FALSE;
  std::unique_ptr<char[]> text(new (afx_nothrow) char[kIniBufferSize]);
  if (!text) return FALSE;
  GetPrivateProfileStringA(kIniSection, kValueName, "", text.get(), kIniBufferSize, path);
  return WordsOf(text.get(), seed, words, count);
}
