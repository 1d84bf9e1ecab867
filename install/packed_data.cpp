// Packed numbers and strings. Every read checks that it got all its bytes, so data that ends inside a
// field is refused instead of yielding bytes from outside the data or from an earlier read.
#include "install/packed_data.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

namespace packed {

namespace {

// Characters a Windows file name cannot hold (besides the separators and the control bytes).
constexpr char kNotInFileNames[] = "<>:\"|?*";

ULONGLONG LittleEndian(const BYTE* bytes, int count) {
  ULONGLONG value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

BOOL ReadFixed(CFile& file, void* buffer, UINT size) {
  try {
    return file.Read(buffer, size) == size;
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
}

BOOL ReadByte(CFile& file, BYTE& value) { return ReadFixed(file, &value, 1); }

BOOL ReadWord(CFile& file, WORD& value) {
  BYTE bytes[2];
  if (!ReadFixed(file, bytes, sizeof bytes)) return FALSE;
  value = static_cast<WORD>(LittleEndian(bytes, 2));
  return TRUE;
}

BOOL ReadDword(CFile& file, DWORD& value) {
  BYTE bytes[4];
  if (!ReadFixed(file, bytes, sizeof bytes)) return FALSE;
  value = static_cast<DWORD>(LittleEndian(bytes, 4));
  return TRUE;
}

BOOL ReadQword(CFile& file, ULONGLONG& value) {
  BYTE bytes[8];
  if (!ReadFixed(file, bytes, sizeof bytes)) return FALSE;
  value = LittleEndian(bytes, 8);
  return TRUE;
}

BOOL ReadFileTime(CFile& file, FILETIME& value) {
  BYTE bytes[8];
  if (!ReadFixed(file, bytes, sizeof bytes)) return FALSE;
  value.dwLowDateTime = static_cast<DWORD>(LittleEndian(bytes, 4));
  value.dwHighDateTime = static_cast<DWORD>(LittleEndian(bytes + 4, 4));
  return TRUE;
}

BOOL ReadText(CFile& file, ULONGLONG length, CString& text) {
  text.Empty();
  try {
    const ULONGLONG position = file.GetPosition();
    const ULONGLONG end = file.GetLength();
    if (position > end || length > end - position || length > ULONGLONG(INT_MAX)) return FALSE;
    if (length == 0) return TRUE;
    const int size = static_cast<int>(length);
    char* buffer = text.GetBufferSetLength(size);
    const UINT got = file.Read(buffer, static_cast<UINT>(size));
    if (got != static_cast<UINT>(size)) {
      text.ReleaseBuffer(0);
      return FALSE;
    }
    text.ReleaseBuffer(static_cast<int>(strnlen(buffer, static_cast<size_t>(size))));
    return TRUE;
  } catch (CException* e) {
    e->Delete();
    text.Empty();
    return FALSE;
  }
}

BOOL IsSafeRelativeName(const CString& name) {
  const std::string_view text(name.GetString(), static_cast<size_t>(name.GetLength()));
  if (!text.empty() && (text[0] == '\\' || text[0] == '/')) return FALSE;
  if (text.size() >= 2 && text[1] == ':') return FALSE;
  // Bytes no Windows file name can hold never name a game file; the download's working names
  // rely on that.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr(kNotInFileNames, c) != nullptr) return FALSE;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "..") return FALSE;
    start = end + 1;
  }
  return TRUE;
}

BOOL IsSafePartName(const CString& name) {
  // A part name is only appended to the URL path, whose object already begins with a slash, so
  // ".." or a leading slash stay on the same server; what must not pass is a name that reads as a
  // URL of its own: a scheme ("http:") or a network path ("//host").
  const std::string_view text(name.GetString(), static_cast<size_t>(name.GetLength()));
  if (text.size() >= 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\')) return FALSE;
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    const std::string_view scheme = text.substr(0, colon);
    const bool looksLikeScheme = std::all_of(scheme.begin(), scheme.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
             c == '.';
    });
    if (looksLikeScheme && std::isalpha(static_cast<unsigned char>(scheme[0]))) return FALSE;
  }
  return TRUE;
}

BOOL DecodeName(const CString& raw, CString& name) {
  const std::string_view bytes(raw.GetString(), static_cast<size_t>(raw.GetLength()));
  // Most names are ASCII, which code page 932 leaves as it is.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    name = raw;
    return TRUE;
  }
  const std::optional<std::string> utf8 = plat::Cp932ToUtf8(bytes);
  if (!utf8) return FALSE;
  name = CString(utf8->data(), static_cast<int>(utf8->size()));
  return TRUE;
}

}  // namespace packed

BOOL ReadPackedNumber(CFile& file, ULONGLONG& value) {
  using namespace packed;
  BYTE first = 0;
  if (!ReadByte(file, first)) return FALSE;
  if (first != 0xFF) {
    value = first;
    return TRUE;
  }
  WORD u16 = 0;
  if (!ReadWord(file, u16)) return FALSE;
  if (u16 != 0xFFFF) {
    value = u16;
    return TRUE;
  }
  DWORD u32 = 0;
  if (!ReadDword(file, u32)) return FALSE;
  if (u32 != 0xFFFFFFFF) {
    value = u32;
    return TRUE;
  }
  return ReadQword(file, value);
}

BOOL ReadPackedString(CFile& file, CString& text) {
  ULONGLONG length = 0;
  if (!ReadPackedNumber(file, length)) {
    text.Empty();
    return FALSE;
  }
  return packed::ReadText(file, length, text);
}
