// The common Win32-like types, handle types, rectangles and word macros of the layer.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = std::int32_t;
using BOOLEAN = std::uint8_t;
using BYTE = std::uint8_t;
using CHAR = char;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using INT = int;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = LONG;
using COLORREF = DWORD;  // 0x00BBGGRR
using WCHAR = char16_t;  // UTF-16 literals are u"..."

using LPVOID = void*;
using PVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPWORD = WORD*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPINT = int*;
using LPBOOL = BOOL*;
using PUINT = UINT*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// On a little-endian machine the two halves overlay QuadPart: LowPart 0 with HighPart 1 reads back
// as 4294967296.
union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

// HighPart is signed because it carries the sign of the whole: a QuadPart of -1 is LowPart
// 0xFFFFFFFF and HighPart -1.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Markers kept so that callback declarations read as they always did.
#define CALLBACK
#define WINAPI

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The limit counts the terminating null, so the longest path that fits a MAX_PATH buffer has 259
// characters.
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// Distinct opaque handle types: one cannot be passed where another is expected.
#define PLAT_DECLARE_HANDLE(name) \
  struct name##__;                \
  using name = name##__*
// Each handle points to its own struct, which is declared here without a body, so a handle can be
// stored and compared but not dereferenced. LPVOID does not convert to one without a cast.
PLAT_DECLARE_HANDLE(HANDLE);
PLAT_DECLARE_HANDLE(HWND);
PLAT_DECLARE_HANDLE(HMENU);
PLAT_DECLARE_HANDLE(HICON);
PLAT_DECLARE_HANDLE(HFONT);
PLAT_DECLARE_HANDLE(HBRUSH);
PLAT_DECLARE_HANDLE(HBITMAP);
PLAT_DECLARE_HANDLE(HDC);
PLAT_DECLARE_HANDLE(HINSTANCE);
PLAT_DECLARE_HANDLE(HKEY);
PLAT_DECLARE_HANDLE(HINTERNET);
#undef PLAT_DECLARE_HANDLE
// As on Windows: a module handle is an instance handle, a cursor is an icon.
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;

// The outcome codes every HRESULT-returning call of the layer shares.
#define S_OK (static_cast<HRESULT>(0))
// Positive, so SUCCEEDED accepts it; a caller that must tell it from S_OK has to compare the value
// itself.
#define S_FALSE (static_cast<HRESULT>(1))
// The cast to a signed 32-bit HRESULT turns the set top bit into a minus sign (0x80004005 becomes
// -2147467259), which is what FAILED tests.
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
// Narrowing to HRESULT first lets a code held in an unsigned DWORD or a wider integer be judged by
// the same sign bit.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Word macros work on the low 32 bits, as on 32-bit Windows: HIWORD of a packed code read back
// through a signed 16-bit cast means what it always did.
#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xFF))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xFF))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
// Masking after the shift drops whatever a 64-bit value holds above bit 31: 0xFFFFFFFF00050003
// gives 5.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
// The low byte comes first: MAKEWORD(0x34, 0x12) is 0x1234. The masks keep a negative argument
// inside its own byte.
#define MAKEWORD(a, b) \
  (static_cast<WORD>((static_cast<DWORD_PTR>(a) & 0xFF) | ((static_cast<DWORD_PTR>(b) & 0xFF) << 8)))
// Each half is masked to 16 bits, so a negative low half cannot spill into the high one:
// MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b)                                                                \
  (static_cast<LONG>(static_cast<DWORD>((static_cast<DWORD_PTR>(a) & 0xFFFF) |       \
                                        ((static_cast<DWORD_PTR>(b) & 0xFFFF) << 16))))
// The step through DWORD in these three macros makes the widening fill with zeros: with a high
// word of 0x8000 the 64-bit result is 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELRESULT(l, h) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(l, h))))

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
// CRect treats right and bottom as exclusive: the edges lie one past the last column and row
// inside.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Adds no data to POINT, so its address serves wherever an LPPOINT is wanted; the constructor from
// POINT is implicit, so plain points convert back.
class CPoint : public POINT {
 public:
  CPoint() noexcept : POINT{0, 0} {}
  CPoint(int x, int y) noexcept : POINT{x, y} {}
  CPoint(POINT p) noexcept : POINT(p) {}
  void Offset(int dx, int dy) noexcept { x += dx; y += dy; }
  bool operator==(const POINT& o) const noexcept { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const noexcept { return !(*this == o); }
  CPoint operator+(POINT o) const noexcept { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(POINT o) const noexcept { return CPoint(x - o.x, y - o.y); }
};

class CSize : public SIZE {
 public:
  CSize() noexcept : SIZE{0, 0} {}
  CSize(int cx, int cy) noexcept : SIZE{cx, cy} {}
  CSize(SIZE s) noexcept : SIZE(s) {}
  bool operator==(const SIZE& o) const noexcept { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const noexcept { return !(*this == o); }
};

// Adds no data to RECT and never reorders the edges: swapped corners are kept as given and show up
// as a negative Width or Height.
class CRect : public RECT {
 public:
  CRect() noexcept : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) noexcept : RECT{l, t, r, b} {}
  CRect(const RECT& r) noexcept : RECT(r) {}
  // The second argument is an extent here but a corner in the next overload: from (10, 20), the
  // pair 30, 40 ends at (40, 60) as a SIZE and at (30, 40) as a POINT.
  CRect(POINT topLeft, SIZE size) noexcept
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  CRect(POINT topLeft, POINT bottomRight) noexcept
      : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const noexcept { return right - left; }
  int Height() const noexcept { return bottom - top; }
  CSize Size() const noexcept { return CSize(Width(), Height()); }
  CPoint TopLeft() const noexcept { return CPoint(left, top); }
  CPoint BottomRight() const noexcept { return CPoint(right, bottom); }
  // Integer division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Empty means no area, wherever the rectangle lies: (5, 5, 5, 5) is empty but not null.
  bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
  bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Left and top are inside, right and bottom are not, so rectangles sharing an edge never both
  // claim a point, and an empty one holds none.
  bool PtInRect(POINT p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) noexcept { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetRect(POINT p) noexcept { OffsetRect(p.x, p.y); }
  // Each side moves, so the size changes by twice the amount: a width of 10 inflated by 3 becomes
  // 16. Deflating it by 6 leaves -2.
  void InflateRect(int dx, int dy) noexcept { left -= dx; top -= dy; right += dx; bottom += dy; }
  void DeflateRect(int dx, int dy) noexcept { InflateRect(-dx, -dy); }
  // Both offsets are computed from the old corner before anything moves, and the size is kept:
  // edges 10 and 40 moved to x = 5 become 5 and 35.
  void MoveToXY(int x, int y) noexcept { OffsetRect(x - left, y - top); }

  // A function given this pointer writes straight into the object.
  operator LPRECT() noexcept { return this; }
  operator LPCRECT() const noexcept { return this; }
  bool operator==(const RECT& o) const noexcept {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const RECT& o) const noexcept { return !(*this == o); }
};
