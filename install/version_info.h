// The version record: pairs of numbers (32-bit or 16-bit) masked with a seed, kept as the value
// "PL" of a registry key or of section "Main" in a settings file. The stored text is a list of
// hexadecimal words ("%x|" each), scrambled with the seed as key, XORed with a rolling byte that
// starts at the tick count's low byte (kept as the first byte), and encoded as 64-symbol text.
// Single numbers and the numbered "Exp%02u" entries are read and written beside them.
#pragma once

#include "platform/framework.h"

class CMMORPGBaseVersionInfo {
 public:
  CMMORPGBaseVersionInfo() = default;
  virtual ~CMMORPGBaseVersionInfo();

  // The application's own record: 32-bit pair from the settings file named by the profile name,
  // or from the application's registry key.
  virtual BOOL GetAppVersion(DWORD seed, DWORD& first, DWORD& second, BOOL useIniFile);
  virtual DWORD GetFirstValue(DWORD seed, BOOL& failed, BOOL useIniFile);
  virtual DWORD GetSecondValue(DWORD seed, BOOL& failed, BOOL useIniFile);

  virtual BOOL GetIniVersion(LPCSTR path, DWORD seed, DWORD& first, DWORD& second);
  virtual BOOL GetRegVersion(HKEY key, DWORD seed, DWORD& first, DWORD& second);
  virtual BOOL SetIniVersion(LPCSTR path, DWORD seed, DWORD first, DWORD second);
  virtual BOOL SetRegVersion(HKEY key, DWORD seed, DWORD first, DWORD second);

  // Two words: first (network order) XOR seed, second (network order) XOR NOT seed.
  virtual BOOL GetIniVersion32(LPCSTR path, DWORD seed, DWORD& first, DWORD& second);
  virtual BOOL GetRegVersion32(HKEY key, DWORD seed, DWORD& first, DWORD& second);
  virtual BOOL SetIniVersion32(LPCSTR path, DWORD seed, DWORD first, DWORD second);
  virtual BOOL SetRegVersion32(HKEY key, DWORD seed, DWORD first, DWORD second);

  // One word: low half first (network order) XOR the seed's low half, high half second (network
  // order) XOR the low half of NOT seed.
  virtual BOOL GetIniVersion16(LPCSTR path, DWORD seed, WORD& first, WORD& second);
  virtual BOOL GetRegVersion16(HKEY key, DWORD seed, WORD& first, WORD& second);
  virtual BOOL SetIniVersion16(LPCSTR path, DWORD seed, WORD first, WORD second);
  virtual BOOL SetRegVersion16(HKEY key, DWORD seed, WORD first, WORD second);

  // One number of the entry "Exp%02u": the profile's binary "PL" of that section, or the 4-byte
  // binary "PL" of that subkey of the application's key.
  virtual DWORD ReadExpValue(UINT index, DWORD seed, BOOL& read, BOOL throughProfile);
  // Reading takes a plain integer (settings file) or a 4-byte binary value (registry); writing
  // stores the one-word list form. The two forms are kept apart, as they always were.
  virtual BOOL ReadIniValue(LPCSTR path, DWORD mask, DWORD& value);
  virtual BOOL ReadRegValue(HKEY key, DWORD mask, DWORD& value);
  virtual BOOL WriteIniValue(LPCSTR path, DWORD mask, DWORD value);
  virtual BOOL WriteRegValue(HKEY key, DWORD mask, DWORD value);

  virtual void FormatExpEntry(CString& entry, UINT index);
  // Index 0: the seed; else seed OR (the mask constant << index mod 32), inverted for odd indexes.
  virtual DWORD MakeMask(DWORD seed, UINT index);

  // The stored list of words. A read succeeds when at least count numbers were parsed.
  BOOL WriteRegList(HKEY key, DWORD seed, const DWORD* words, int count);
  BOOL WriteIniList(LPCSTR path, DWORD seed, const DWORD* words, int count);
  BOOL ReadRegList(HKEY key, DWORD seed, DWORD* words, int count);
  BOOL ReadIniList(LPCSTR path, DWORD seed, DWORD* words, int count);
};
