// Basic authentication.
#include "platform/http/detail/auth.h"

#include <optional>

#include "platform/base/textconv.h"

namespace plat::http {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The scheme name is matched without regard to case and must end at the entry's end or at a blank:
// "BASIC realm=x" matches, "Basically" does not.
bool StartsWithBasic(std::string_view entry) {
  while (!entry.empty() && IsSpace(entry.front())) entry.remove_prefix(1);
  constexpr std::string_view kBasic = "basic";
  if (entry.size() < kBasic.size()) return false;
  for (std::size_t i = 0; i < kBasic.size(); ++i) {
    char c = entry[i] >= 'A' && entry[i] <= 'Z' ? static_cast<char>(entry[i] - 'A' + 'a') : entry[i];
    if (c != kBasic[i]) return false;
  }
  return entry.size() == kBasic.size() || IsSpace(entry[kBasic.size()]);
}

}  // namespace

std::string WireText(std::string_view utf8) {
  std::optional<std::string> converted = plat::Utf8ToCp932(utf8);
  return converted ? *converted : std::string(utf8);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" gives 19, 22, 5, 46, hence
    // "TWFu". The casts keep bytes from 0x80 up from being sign-extended over their neighbours.
    unsigned block = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[block >> 18 & 63];
    out += kAlphabet[block >> 12 & 63];
    out += kAlphabet[block >> 6 & 63];
    out += kAlphabet[block & 63];
  }
  std::size_t left = bytes.size() - i;
  // One or two leftover bytes are padded with zero bits, and "=" fills the group: "M" becomes
  // "TQ==" and "Ma" becomes "TWE=".
  if (left > 0) {
    unsigned block = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) block |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[block >> 18 & 63];
    out += kAlphabet[block >> 12 & 63];
    out += left == 2 ? kAlphabet[block >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BasicAuthorization(const Credentials& credentials) {
  return "Basic " + Base64(WireText(credentials.user) + ":" + WireText(credentials.password));
}

bool OffersBasic(const std::vector<std::string>& challenges) {
  for (const std::string& value : challenges) {
    std::string_view rest(value);
    for (;;) {
      std::size_t comma = rest.find(',');
      // One value may list several schemes, and the same commas separate parameters, so each piece
      // is tested: in "Digest realm=x, Basic realm=y" the second one matches. Without a comma,
      // substr takes all that is left.
      if (StartsWithBasic(rest.substr(0, comma))) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

}  // namespace plat::http
