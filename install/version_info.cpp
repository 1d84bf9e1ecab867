// The version record's pair, single-value and entry operations.
#include "install/version_info.h"

#include <cstring>

#include "install/post_install_constants.h"

namespace {

// Stores version numbers as masked words in a profile file or the registry and reads them back.
// The setters bring each number into network byte order, XOR it with the seed and pass the words
// to WriteIniList or WriteRegList; the getters read the list and undo both steps in reverse. The
// seed also goes to the list functions, so a record can be read only with the seed it was written
// with. The 32-bit forms store two words and the 16-bit forms one, so reader and writer must use
// the same width. The "Exp" entries hold one number each, under a mask that MakeMask derives from
// the seed and the entry's index.
constexpr char kValueName[] = "PL";
constexpr char kIniSection[] = "Main";

// The number in network byte order, as a host word (the same step undoes it).
DWORD Network32(DWORD value) {
  // On a little-endian host 0x01020304 becomes 0x04030201, and a second pass gives 0x01020304
  // again, so packing and unpacking share this function.
  const BYTE bytes[4] = {static_cast<BYTE>(value >> 24), static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                         static_cast<BYTE>(value)};
  DWORD word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

WORD Network16(WORD value) {
  const BYTE bytes[2] = {static_cast<BYTE>(value >> 8), static_cast<BYTE>(value)};
  WORD word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Built by shifts, so the result depends neither on the host's byte order nor on alignment: 78 56
// 34 12 gives 0x12345678.
DWORD LittleEndian32(const BYTE* bytes) {
  return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
         static_cast<DWORD>(bytes[3]) << 24;
}

}  // namespace

CMMORPGBaseVersionInfo::~CMMORPGBaseVersionInfo() = default;

BOOL CMMORPGBaseVersionInfo::GetAppVersion(DWORD seed, DWORD& first, DWORD& second, BOOL useIniFile) {
  first = 0;
  second = 0;
  // For index 0 MakeMask returns the seed unchanged, so this reads what the pair setters wrote
  // with the same seed.
  const DWORD mask = MakeMask(seed, 0);
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return FALSE;
  if (useIniFile) return GetIniVersion(app->m_pszProfileName, mask, first, second);
  // MFC opens this key for the caller, who has to close it; it is null when the program has set no
  // registry key.
  HKEY key = app->GetAppRegistryKey();
  if (key == nullptr) return FALSE;
  const BOOL read = GetRegVersion(key, mask, first, second);
  RegCloseKey(key);
  return read;
}

// The flag is needed because 0 is also a valid stored number. Both numbers are read each time, so
// a caller that wants the pair does better with GetAppVersion.
DWORD CMMORPGBaseVersionInfo::GetFirstValue(DWORD seed, BOOL& failed, BOOL useIniFile) {
  DWORD first = 0;
  DWORD second = 0;
  failed = GetAppVersion(seed, first, second, useIniFile) ? FALSE : TRUE;
  return failed ? 0 : first;
}

DWORD CMMORPGBaseVersionInfo::GetSecondValue(DWORD seed, BOOL& failed, BOOL useIniFile) {
  DWORD first = 0;
  DWORD second = 0;
  failed = GetAppVersion(seed, first, second, useIniFile) ? FALSE : TRUE;
  return failed ? 0 : second;
}

// The forms without a suffix mean the 32-bit layout; a record written by a 16-bit setter has to be
// read by the 16-bit getter.
BOOL CMMORPGBaseVersionInfo::GetIniVersion(LPCSTR path, DWORD seed, DWORD& first, DWORD& second) {
  return GetIniVersion32(path, seed, first, second);
}

BOOL CMMORPGBaseVersionInfo::GetRegVersion(HKEY key, DWORD seed, DWORD& first, DWORD& second) {
  return GetRegVersion32(key, seed, first, second);
}

BOOL CMMORPGBaseVersionInfo::SetIniVersion(LPCSTR path, DWORD seed, DWORD first, DWORD second) {
  return SetIniVersion32(path, seed, first, second);
}

BOOL CMMORPGBaseVersionInfo::SetRegVersion(HKEY key, DWORD seed, DWORD first, DWORD second) {
  return SetRegVersion32(key, seed, first, second);
}

namespace {

// The second word takes the complement of the seed, so equal numbers are stored as different
// words.
void Pack32(DWORD seed, DWORD first, DWORD second, DWORD (&words)[2]) {
  words[0] = Network32(first) ^ seed;
  words[1] = Network32(second) ^ ~seed;
}

// The mask has to come off before the bytes are swapped, the reverse of Pack32.
void Unpack32(DWORD seed, const DWORD (&words)[2], DWORD& first, DWORD& second) {
  first = Network32(words[0] ^ seed);
  second = Network32(words[1] ^ ~seed);
}

// Only the low half of the seed masks the numbers. On a little-endian host seed 5 with 1 and 2
// gives 0x0100 ^ 0x0005 = 0x0105 and 0x0200 ^ 0xFFFA = 0xFDFA, together 0xFDFA0105.
DWORD Pack16(DWORD seed, WORD first, WORD second) {
  const WORD low = static_cast<WORD>(Network16(first) ^ LOWORD(seed));
  const WORD high = static_cast<WORD>(Network16(second) ^ LOWORD(~seed));
  // Widened before the shift, since a WORD would be promoted to int and a set top bit would run
  // into the sign.
  return static_cast<DWORD>(high) << 16 | low;
}

void Unpack16(DWORD seed, DWORD word, WORD& first, WORD& second) {
  first = Network16(static_cast<WORD>(LOWORD(word) ^ LOWORD(seed)));
  second = Network16(static_cast<WORD>(HIWORD(word) ^ LOWORD(~seed)));
}

}  // namespace

BOOL CMMORPGBaseVersionInfo::GetIniVersion32(LPCSTR path, DWORD seed, DWORD& first, DWORD& second) {
  // Cleared first, so that a failed read leaves zeros and not the caller's old values; the other
  // getters do the same.
  first = 0;
  second = 0;
  DWORD words[2] = {0, 0};
  if (!ReadIniList(path, seed, words, 2)) return FALSE;
  Unpack32(seed, words, first, second);
  return TRUE;
}

BOOL CMMORPGBaseVersionInfo::GetRegVersion32(HKEY key, DWORD seed, DWORD& first, DWORD& second) {
  first = 0;
  second = 0;
  DWORD words[2] = {0, 0};
  if (!ReadRegList(key, seed, words, 2)) return FALSE;
  Unpack32(seed, words, first, second);
  return TRUE;
}

BOOL CMMORPGBaseVersionInfo::SetIniVersion32(LPCSTR path, DWORD seed, DWORD first, DWORD second) {
  DWORD words[2];
  Pack32(seed, first, second, words);
  return WriteIniList(path, seed, words, 2);
}

BOOL CMMORPGBaseVersionInfo::SetRegVersion32(HKEY key, DWORD seed, DWORD first, DWORD second) {
  DWORD words[2];
  Pack32(seed, first, second, words);
  return WriteRegList(key, seed, words, 2);
}

BOOL CMMORPGBaseVersionInfo::GetIniVersion16(LPCSTR path, DWORD seed, WORD& first, WORD& second) {
  first = 0;
  second = 0;
  DWORD word = 0;
  if (!ReadIniList(path, seed, &word, 1)) return FALSE;
  Unpack16(seed, word, first, second);
  return TRUE;
}

BOOL CMMORPGBaseVersionInfo::GetRegVersion16(HKEY key, DWORD seed, WORD& first, WORD& second) {
  first = 0;
  second = 0;
  DWORD word = 0;
  if (!ReadRegList(key, seed, &word, 1)) return FALSE;
  Unpack16(seed, word, first, second);
  return TRUE;
}

BOOL CMMORPGBaseVersionInfo::SetIniVersion16(LPCSTR path, DWORD seed, WORD first, WORD second) {
  const DWORD word = Pack16(seed, first, second);
  return WriteIniList(path, seed, &word, 1);
}

BOOL CMMORPGBaseVersionInfo::SetRegVersion16(HKEY key, DWORD seed, WORD first, WORD second) {
  const DWORD word = Pack16(seed, first, second);
  return WriteRegList(key, seed, &word, 1);
}

DWORD CMMORPGBaseVersionInfo::ReadExpValue(UINT index, DWORD seed, BOOL& read, BOOL throughProfile) {
  read = FALSE;
  const DWORD mask = MakeMask(seed, index);
  CString entry;
  FormatExpEntry(entry, index);
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 0;

  DWORD value = 0;
  if (throughProfile) {
    BYTE* data = nullptr;
    UINT bytes = 0;
    // Data longer than 4 bytes is accepted here and the rest ignored, whereas ReadRegValue insists
    // on exactly 4.
    if (app->GetProfileBinary(entry, kValueName, &data, &bytes) && data != nullptr && bytes >= 4) {
      value = Network32(LittleEndian32(data) ^ mask);
      read = TRUE;
    }
    // GetProfileBinary allocates the buffer with new[] and leaves it to the caller, also when it
    // turns out too short.
    delete[] data;
    return value;
  }

  HKEY appKey = app->GetAppRegistryKey();
  if (appKey == nullptr) return 0;
  HKEY entryKey = nullptr;
  if (RegOpenKeyExA(appKey, entry, 0, KEY_READ | KEY_WRITE, &entryKey) == ERROR_SUCCESS) {
    if (ReadRegValue(entryKey, mask, value)) read = TRUE;
    RegCloseKey(entryKey);
  }
  RegCloseKey(appKey);
  return read ? value : 0;
}

BOOL CMMORPGBaseVersionInfo::ReadIniValue(LPCSTR path, DWORD mask, DWORD& value) {
  value = 0;
  if (path == nullptr) return FALSE;
  value = Network32(GetPrivateProfileIntA(kIniSection, kValueName, 0, path) ^ mask);
  return TRUE;
}

BOOL CMMORPGBaseVersionInfo::ReadRegValue(HKEY key, DWORD mask, DWORD& value) {
  value = 0;
  if (key == nullptr) return FALSE;
  DWORD type = 0;
  BYTE bytes[4] = {0, 0, 0, 0};
  DWORD size = sizeof bytes;
  // A longer value fails with ERROR_MORE_DATA, and a shorter one succeeds with a smaller size,
  // hence the separate size test.
  if (RegQueryValueExA(key, kValueName, nullptr, &type, bytes, &size) != ERROR_SUCCESS || type != REG_BINARY ||
      size != sizeof bytes)
    return FALSE;
  value = Network32(LittleEndian32(bytes) ^ mask);
  return TRUE;
}

BOOL CMMORPGBaseVersionInfo::WriteIniValue(LPCSTR path, DWORD mask, DWORD value) {
  const DWORD word = Network32(value) ^ mask;
  return WriteIniList(path, mask, &word, 1);
}

BOOL CMMORPGBaseVersionInfo::WriteRegValue(HKEY key, DWORD mask, DWORD value) {
  // The same form as the first word of Pack32, without the complement that the second word gets.
  const DWORD word = Network32(value) ^ mask;
  return WriteRegList(key, mask, &word, 1);
}

// Two digits at least: index 3 gives "Exp03", index 100 gives "Exp100". The name is part of where
// the value is stored.
void CMMORPGBaseVersionInfo::FormatExpEntry(CString& entry, UINT index) { entry.Format("Exp%02u", index); }

DWORD CMMORPGBaseVersionInfo::MakeMask(DWORD seed, UINT index) {
  if (index == 0) return seed;
  // The remainder keeps the shift below 32, as a wider one is undefined. With seed 0x10, index 1
  // gives 0x78B52DC2 | 0x10 = 0x78B52DD2, inverted to 0x874AD22D because the index is odd; index 2
  // gives 0xF16A5B94 as it is. From index 1 on the masks repeat every 32 entries.
  const DWORD mask = seed | (kVersionMaskConstant << (index % 32));
  return index % 2 != 0 ? ~mask : mask;
}
