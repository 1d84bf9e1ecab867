// Readers of the packed numbers and packed strings that the file information and the local archive
// are made of, and the checks every name from those formats passes before it is used.
#pragma once

#include "platform/framework.h"

// A packed number: 1, 3, 7 or 15 bytes, little-endian, zero-extended to 64 bits. FALSE when the data
// ends inside the number or a read fails.
BOOL ReadPackedNumber(CFile& file, ULONGLONG& value);

// A packed string: a packed number n and n bytes of text, kept up to the first NUL byte. FALSE (and an
// empty text) when the length or the text cannot be read whole.
BOOL ReadPackedString(CFile& file, CString& text);

namespace packed {

// Texts kept in fixed buffers (file, part and header names) must be shorter than this, in bytes.
constexpr ULONGLONG kNameLimit = 260;

// Reads exactly `size` bytes; FALSE when the data ends first or a read fails.
BOOL ReadFixed(CFile& file, void* buffer, UINT size);

// Little-endian fixed-width fields.
BOOL ReadByte(CFile& file, BYTE& value);
BOOL ReadWord(CFile& file, WORD& value);
BOOL ReadDword(CFile& file, DWORD& value);
BOOL ReadQword(CFile& file, ULONGLONG& value);
BOOL ReadFileTime(CFile& file, FILETIME& value);

// Reads the `length` text bytes of a packed string whose length was read already; FALSE (and an empty
// text) when fewer bytes remain or a read fails. A length beyond the data allocates nothing.
BOOL ReadText(CFile& file, ULONGLONG length, CString& text);

// A name that may be joined to the game folder: not absolute, no drive, no ".." component, and no
// byte that a Windows file name cannot hold (control bytes, < > : " | ? *).
BOOL IsSafeRelativeName(const CString& name);

// A part name that, appended to the URL path, keeps the request on the URL's server and scheme:
// anything but a scheme of its own ("http:") or a network path ("//host").
BOOL IsSafePartName(const CString& name);

// A name from the file information or an archive, code page 932, as the UTF-8 text the program uses.
// FALSE when the bytes are not code page 932.
BOOL DecodeName(const CString& raw, CString& name);

}  // namespace packed
