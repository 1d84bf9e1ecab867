// CString over std::string.
#include "platform/base/cstring.h"

#include <algorithm>
#include <cstring>

#include "platform/base/fatal.h"

namespace {

// Implements the byte string's operations on the single std::string it holds. GetAt and SetAt send
// a bad index to plat::FatalError, whereas Left, Mid and Right clamp their arguments. Positions
// are int outside and std::size_t inside, with npos reported as -1. GetBuffer exposes the storage
// itself, so ReleaseBuffer must follow to settle the length. Case changes leave the bytes of
// multi-byte characters alone.
constexpr std::string_view kAsciiBlanks = " \t\r\n\v\f";

char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int CompareBytes(std::string_view a, std::string_view b) noexcept {
  int r = a.compare(b);  // char_traits<char> compares as unsigned char
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

}  // namespace

CString::CString(const char* text, int length) {
  // The length decides, not a terminator, so zero bytes inside the range are kept; a null text or
  // a length of 0 or less gives an empty string.
  if (text != nullptr && length > 0) text_.assign(text, static_cast<std::size_t>(length));
}

CString& CString::operator=(const char* text) {
  if (text == nullptr) {
    text_.clear();
  } else {
    text_ = std::string(text);  // text may point into this string
  }
  return *this;
}

char CString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) plat::FatalError("CString::GetAt out of range");
  return text_[static_cast<std::size_t>(index)];
}

void CString::SetAt(int index, char ch) {
  if (index < 0 || index >= GetLength()) plat::FatalError("CString::SetAt out of range");
  text_[static_cast<std::size_t>(index)] = ch;
}

int CString::Compare(LPCSTR other) const noexcept {
  // other ends at its first zero byte while text_ counts in full, so a string holding a zero byte
  // after "a" compares greater than "a".
  return CompareBytes(text_, other != nullptr ? other : "");
}

int CString::CompareNoCase(LPCSTR other) const noexcept {
  std::string_view b = other != nullptr ? other : "";
  std::size_t n = std::min(text_.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    auto x = static_cast<unsigned char>(AsciiLower(text_[i]));
    auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // The common part is equal, so the shorter text sorts first: "ab" comes before "ABC".
  if (text_.size() == b.size()) return 0;
  return text_.size() < b.size() ? -1 : 1;
}

LPSTR CString::GetBuffer(int minLength) {
  // The room beyond the text is zero bytes; the length is settled by ReleaseBuffer.
  if (minLength > GetLength()) text_.resize(static_cast<std::size_t>(minLength), '\0');
  return text_.data();
}

LPSTR CString::GetBufferSetLength(int length) {
  text_.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // Scans to the first zero byte: "abc" written into a buffer of 10 leaves length 3.
    text_.resize(std::strlen(text_.c_str()));
  } else {
    // This can only shorten; a newLength beyond the buffer's size keeps the whole buffer.
    text_.resize(std::min(static_cast<std::size_t>(newLength), text_.size()));
  }
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(text_.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const {
  if (first < 0) first = 0;
  // substr throws when the start lies beyond the end, so such a start is answered here with an
  // empty string.
  if (first >= static_cast<int>(text_.size())) return CString();
  return CString(text_.substr(static_cast<std::size_t>(first)));
}

CString CString::Mid(int first, int count) const {
  // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc".
  if (first < 0) first = 0;
  if (count <= 0 || first >= static_cast<int>(text_.size())) return CString();
  return CString(text_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  // Limited to the size so that the subtraction below cannot wrap; Right(10) of "abc" is the whole
  // text.
  std::size_t n = std::min(static_cast<std::size_t>(count), text_.size());
  return CString(text_.substr(text_.size() - n));
}

int CString::Find(char ch, int start) const noexcept {
  if (start < 0) start = 0;
  std::size_t at = text_.find(ch, static_cast<std::size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR sub, int start) const noexcept {
  // A start equal to the length is allowed, and an empty sub is found there.
  if (sub == nullptr || start < 0 || start > static_cast<int>(text_.size())) return -1;
  std::size_t at = text_.find(sub, static_cast<std::size_t>(start));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char ch) const noexcept {
  std::size_t at = text_.rfind(ch);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// With the end trimmed first, TrimLeft shifts only the bytes that stay.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char target) { return TrimRight(target).TrimLeft(target); }
CString& CString::Trim(LPCSTR targets) { return TrimRight(targets).TrimLeft(targets); }

CString& CString::TrimLeft() {
  // Text made up of blanks alone gives npos, which min turns into the full length, so everything
  // is erased.
  text_.erase(0, std::min(text_.find_first_not_of(kAsciiBlanks), text_.size()));
  return *this;
}
CString& CString::TrimLeft(char target) {
  text_.erase(0, std::min(text_.find_first_not_of(target), text_.size()));
  return *this;
}
CString& CString::TrimLeft(LPCSTR targets) {
  if (targets != nullptr) text_.erase(0, std::min(text_.find_first_not_of(targets), text_.size()));
  return *this;
}

CString& CString::TrimRight() {
  std::size_t last = text_.find_last_not_of(kAsciiBlanks);
  // last is the index of the final byte to keep, so the length is one more: "ab  " gives 1 and
  // length 2.
  text_.resize(last == std::string::npos ? 0 : last + 1);
  return *this;
}
CString& CString::TrimRight(char target) {
  std::size_t last = text_.find_last_not_of(target);
  text_.resize(last == std::string::npos ? 0 : last + 1);
  return *this;
}
CString& CString::TrimRight(LPCSTR targets) {
  if (targets == nullptr) return *this;
  std::size_t last = text_.find_last_not_of(targets);
  text_.resize(last == std::string::npos ? 0 : last + 1);
  return *this;
}

CString& CString::MakeUpper() {
  for (char& c : text_) c = AsciiUpper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (char& c : text_) c = AsciiLower(c);
  return *this;
}

int CString::Replace(char oldCh, char newCh) {
  int count = 0;
  for (char& c : text_) {
    if (c == oldCh) {
      c = newCh;
      ++count;
    }
  }
  return count;
}

int CString::Replace(LPCSTR oldText, LPCSTR newText) {
  // An empty oldText would match without advancing pos, and the loop below would not end.
  if (oldText == nullptr || *oldText == '\0') return 0;
  std::string_view from = oldText;
  std::string_view to = newText != nullptr ? newText : "";
  std::string result;
  int count = 0;
  std::size_t pos = 0;
  // The search goes on behind each match in the unchanged text_, so inserted text is not searched
  // again and matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba" and count 1.
  for (std::size_t at; (at = text_.find(from, pos)) != std::string::npos; pos = at + from.size()) {
    result.append(text_, pos, at - pos);
    result.append(to);
    ++count;
  }
  if (count == 0) return 0;
  result.append(text_, pos, std::string::npos);
  // text_ changes only now, so oldText and newText may point into this string.
  text_ = std::move(result);
  return count;
}
