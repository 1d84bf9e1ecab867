// UTF-8, UTF-16 and code page 932 (glibc's CP932 converter) conversions.
#include "platform/base/textconv.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

#include "platform/base/lasterror.h"

namespace {

// Unicode text passes through char32_t code points: the Decode functions check and split the
// input, and the Append functions write it in the target encoding. Code page 932 is converted to
// and from UTF-8 by iconv, so its bytes take that step before joining the common path. Strict
// decoding fails on bad input, while lenient decoding puts U+FFFD in its place. The two
// Win32-style calls report through the last error and share Deliver for the caller's buffer; the
// plat functions return strings, or nullopt for text that cannot be converted.
constexpr char32_t kReplacement = 0xFFFD;

// One iconv descriptor per direction and thread, opened on first use.
class Converter {
 public:
  // The names are kept as pointers until the first Convert, so they must outlive the converter;
  // the callers pass literals.
  Converter(const char* to, const char* from) : to_(to), from_(from) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as possible; answers the bytes of input consumed and whether all converted.
  bool Convert(std::string_view in, std::string& out, std::size_t& consumed) {
    consumed = 0;
    // A failed open leaves cd_ at -1, so the next call tries again.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      cd_ = iconv_open(to_, from_);
      if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    }
    // An earlier call may have stopped at an error, so the descriptor is put back in its initial
    // state.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      // Output is kept before the error check, so the text ahead of a bad byte is not lost.
      out.append(buffer, sizeof buffer - outLeft);
      // E2BIG only means that the 1024-byte buffer is full, and the loop goes on with an empty
      // one. Other errors mark an invalid or cut-off character at inPtr.
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        consumed = in.size() - inLeft;
        return false;
      }
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // A null input makes iconv write out whatever state it still holds.
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    consumed = in.size();
    return true;
  }

 private:
  const char* to_;
  const char* from_;
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

Converter& FromCp932() {
  // A descriptor carries conversion state, so threads cannot use one at the same time.
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& ToCp932() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+3042 gives E3 81 82: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 becomes 0xF600 here; its upper bits, 0x3D, give D83D and its lower ten, 0x200, give
    // DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (cp >> 10));
    out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
  }
}

// Decodes UTF-8; a malformed byte becomes U+FFFD (or fails when strict).
bool DecodeUtf8(std::string_view in, bool strict, std::u32string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char lead = p[i];
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) { out += lead; ++i; continue; }
    // Continuation bytes, C0, C1 and anything above F4 match no range and keep length 0, which
    // marks them bad.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; min = 0x10000; }
    // This also keeps the loop below inside the input when a sequence is cut off at the end.
    bool good = length != 0 && i + length <= n;
    // The mask leaves the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    char32_t cp = lead & (0x3F >> (length == 0 ? 0 : length - 1));
    for (std::size_t k = 1; good && k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are refused; E0 80 80 decodes to 0,
    // below the minimum 0x800.
    if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
    if (!good) {
      if (strict) return false;
      out += kReplacement;
      // Only the lead byte is skipped, so E3 41 gives U+FFFD and then "A".
      ++i;
      continue;
    }
    out += cp;
    i += length;
  }
  return true;
}

// Decodes UTF-16; an unpaired surrogate becomes U+FFFD (or fails when strict).
bool DecodeUtf16(std::u16string_view in, bool strict, std::u32string& out) {
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      out += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict) return false;
      out += kReplacement;
    } else {
      out += u;
    }
  }
  return true;
}

// Code page 932 to UTF-8; an undecodable byte becomes U+FFFD (or fails when strict).
bool DecodeCp932(std::string_view in, bool strict, std::string& out) {
  while (!in.empty()) {
    std::size_t consumed = 0;
    // A failed Convert has already appended the good text before the bad byte, so only the
    // replacement is missing.
    if (FromCp932().Convert(in, out, consumed)) return true;
    if (strict) return false;
    AppendUtf8(out, kReplacement);
    // On failure at least one byte is left unconsumed, so stepping over one more stays within the
    // view.
    in.remove_prefix(consumed + 1);
  }
  return true;
}

bool IsAnsi(UINT codePage) { return codePage == CP_ACP || codePage == CP_UTF8; }

// Copies the result into the caller's buffer as the Win32 calls do.
template <class Unit>
int Deliver(const std::basic_string<Unit>& result, Unit* target, int targetUnits) {
  // A size of 0 asks for the length needed and writes nothing.
  if (targetUnits == 0) return static_cast<int>(result.size());
  if (result.size() > static_cast<std::size_t>(targetUnits)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // No terminator is added; the result has one only if the source range included it.
  std::memcpy(target, result.data(), result.size() * sizeof(Unit));
  return static_cast<int>(result.size());
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR target,
                        int targetUnits) noexcept {
  if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || targetUnits < 0 ||
      (target == nullptr && targetUnits != 0) || (!IsAnsi(codePage) && codePage != CP_SHIFT_JIS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    // With -1 the terminator is converted and counted too, so "AB" answers 3.
    std::string_view in(source, sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceBytes));
    bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    // This lives outside the block below because in is pointed at it and read afterwards.
    std::string utf8;
    if (codePage == CP_SHIFT_JIS) {
      if (!DecodeCp932(in, strict, utf8)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      in = utf8;
    }
    std::u32string points;
    if (!DecodeUtf8(in, strict, points)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    std::u16string result;
    for (char32_t cp : points) AppendUtf16(result, cp);
    return Deliver(result, target, targetUnits);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR target,
                        int targetBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) noexcept {
  // The UTF-8 code pages refuse the default-character arguments, which only the code page 932
  // branch uses.
  if (source == nullptr || sourceUnits == 0 || sourceUnits < -1 || targetBytes < 0 ||
      (target == nullptr && targetBytes != 0) || (!IsAnsi(codePage) && codePage != CP_SHIFT_JIS) ||
      (IsAnsi(codePage) && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  try {
    std::size_t units = 0;
    if (sourceUnits == -1) {
      while (source[units] != 0) ++units;
      ++units;
    } else {
      units = static_cast<std::size_t>(sourceUnits);
    }
    std::u32string points;
    if (!DecodeUtf16(std::u16string_view(source, units), (flags & WC_ERR_INVALID_CHARS) != 0, points)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    std::string result;
    if (IsAnsi(codePage)) {
      for (char32_t cp : points) AppendUtf8(result, cp);
    } else {
      if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
      // One byte of defaultChar is used, or "?" when there is none.
      std::string_view fallback = defaultChar != nullptr ? std::string_view(defaultChar, 1) : "?";
      // Converting one code point at a time confines a failure to that character.
      for (char32_t cp : points) {
        std::string one;
        AppendUtf8(one, cp);
        std::size_t consumed = 0;
        std::string encoded;
        // U+FFFD, which also stands for an unpaired surrogate, takes the fallback without asking
        // iconv.
        if (cp != kReplacement && ToCp932().Convert(one, encoded, consumed)) {
          result += encoded;
        } else {
          result += fallback;
          if (usedDefaultChar != nullptr) *usedDefaultChar = TRUE;
        }
      }
    }
    return Deliver(result, target, targetBytes);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

namespace plat {

std::optional<std::string> Cp932ToUtf8(std::string_view bytes) {
  std::string out;
  if (!DecodeCp932(bytes, true, out)) return std::nullopt;
  return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view text) {
  std::u32string points;
  // The code points are not used; this pass just rejects malformed UTF-8 before iconv sees it.
  if (!DecodeUtf8(text, true, points)) return std::nullopt;
  std::string out;
  std::size_t consumed = 0;
  // Nothing is substituted, so one character without a code page 932 form makes the whole result
  // nullopt.
  if (!ToCp932().Convert(text, out, consumed)) return std::nullopt;
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u32string points;
  // Lenient decoding cannot return false, so the answer is ignored.
  DecodeUtf8(text, false, points);
  std::u16string out;
  for (char32_t cp : points) AppendUtf16(out, cp);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::u32string points;
  DecodeUtf16(text, false, points);
  std::string out;
  for (char32_t cp : points) AppendUtf8(out, cp);
  return out;
}

}  // namespace plat
