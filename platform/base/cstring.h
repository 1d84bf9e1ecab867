// CString: the framework's byte string as a plain value type over std::string. Text is UTF-8;
// positions and lengths count bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/types.h"

class CString;

namespace plat::detail {

// Format arguments pass through C varargs: a CString passes as its text, a null text as "(null)".
inline const char* FormatArg(const CString& s) noexcept;
inline const char* FormatArg(const char* s) noexcept { return s != nullptr ? s : "(null)"; }
inline const char* FormatArg(char* s) noexcept { return s != nullptr ? s : "(null)"; }
template <class T>
T FormatArg(T value) noexcept {
  static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || (std::is_enum_v<T> && std::is_convertible_v<T, long long>) ||
                    std::is_null_pointer_v<T>,
                "only numbers, pointers, texts and CString may be formatted");
  return value;
}

// vsnprintf-style formatting into a string; the format comes from the caller or the string table.
std::string FormatText(const char* format, ...);

}  // namespace plat::detail

class CString {
 public:
  CString() = default;
  CString(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: implicit, as the framework's
  CString(const char* text, int length);
  explicit CString(std::string text) : text_(std::move(text)) {}
  explicit CString(std::string_view text) : text_(text) {}

  CString& operator=(const char* text);
  CString& operator+=(const CString& other) { text_ += other.text_; return *this; }
  CString& operator+=(const char* text) { if (text != nullptr) text_ += text; return *this; }
  CString& operator+=(char ch) { text_ += ch; return *this; }

  int GetLength() const noexcept { return static_cast<int>(text_.size()); }
  bool IsEmpty() const noexcept { return text_.empty(); }
  void Empty() noexcept { text_.clear(); }
  char GetAt(int index) const;
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }
  operator LPCSTR() const noexcept { return text_.c_str(); }
  LPCSTR GetString() const noexcept { return text_.c_str(); }

  // Our own code's view of the bytes.
  const std::string& Str() const noexcept { return text_; }
  std::string_view View() const noexcept { return text_; }

  // Byte-wise comparison (<0, 0, >0); CompareNoCase folds ASCII letters only.
  int Compare(LPCSTR other) const noexcept;
  int CompareNoCase(LPCSTR other) const noexcept;

  // GetBuffer(n) gives room for at least n bytes plus a terminator, holding the current text (the
  // room beyond it zero bytes); ReleaseBuffer(n) then sets the length to n, ReleaseBuffer() to the
  // first zero byte. Until then the string is the whole buffer. GetBufferSetLength(n) sets the
  // length to n at once.
  LPSTR GetBuffer(int minLength);
  LPSTR GetBuffer() { return GetBuffer(0); }
  LPSTR GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;

  int Find(char ch, int start = 0) const noexcept;
  int Find(LPCSTR sub, int start = 0) const noexcept;
  int ReverseFind(char ch) const noexcept;

  // Trimming removes ASCII white space only (U+3000 stays), or the given bytes.
  CString& Trim();
  CString& Trim(char target);
  CString& Trim(LPCSTR targets);
  CString& TrimLeft();
  CString& TrimLeft(char target);
  CString& TrimLeft(LPCSTR targets);
  CString& TrimRight();
  CString& TrimRight(char target);
  CString& TrimRight(LPCSTR targets);

  CString& MakeUpper();  // ASCII letters only
  CString& MakeLower();
  int Replace(char oldCh, char newCh);
  int Replace(LPCSTR oldText, LPCSTR newText);

  // FALSE (and the string emptied) when the string table has no such id.
  BOOL LoadString(UINT id);

  template <class... Args>
  void Format(LPCSTR format, const Args&... args) {
    text_ = plat::detail::FormatText(format, plat::detail::FormatArg(args)...);
  }
  template <class... Args>
  void Format(UINT formatId, const Args&... args) {
    CString format;
    format.LoadString(formatId);
    text_ = plat::detail::FormatText(format.GetString(), plat::detail::FormatArg(args)...);
  }
  template <class... Args>
  void AppendFormat(LPCSTR format, const Args&... args) {
    text_ += plat::detail::FormatText(format, plat::detail::FormatArg(args)...);
  }

  friend bool operator==(const CString& a, const CString& b) noexcept { return a.text_ == b.text_; }
  friend bool operator==(const CString& a, LPCSTR b) noexcept { return a.Compare(b) == 0; }
  friend bool operator==(LPCSTR a, const CString& b) noexcept { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) noexcept { return !(a == b); }
  friend bool operator!=(const CString& a, LPCSTR b) noexcept { return !(a == b); }
  friend bool operator!=(LPCSTR a, const CString& b) noexcept { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) noexcept { return a.text_ < b.text_; }
  friend bool operator<(const CString& a, LPCSTR b) noexcept { return a.Compare(b) < 0; }
  friend bool operator<(LPCSTR a, const CString& b) noexcept { return b.Compare(a) > 0; }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.text_ + b.text_); }
  friend CString operator+(const CString& a, LPCSTR b) { CString r(a); r += b; return r; }
  friend CString operator+(LPCSTR a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }
  friend CString operator+(char a, const CString& b) { CString r(std::string(1, a)); r += b; return r; }

 private:
  std::string text_;
};

inline const char* plat::detail::FormatArg(const CString& s) noexcept { return s.GetString(); }

// "%1" and "%2" of a string-table text replaced by the given texts (null counts as "").
void AfxFormatString1(CString& out, UINT id, LPCSTR text1);
void AfxFormatString2(CString& out, UINT id, LPCSTR text1, LPCSTR text2);

namespace plat {
// The same replacement on a given pattern ("%1".."%9"); the installer's messages and the
// framework's own texts share it.
CString FormatPlaceholders(LPCSTR pattern, std::initializer_list<LPCSTR> texts);
}  // namespace plat
