/*
 * Edits INI text in memory as a list of lines, each holding its own line end, and works out what a
 * line means from its text whenever that is needed. The constructor splits the bytes, Classify
 * tells section, key and other lines apart, FindSection and FindKey turn names into line indexes,
 * and Bytes joins the lines again. Nothing is normalised on the way, so an unchanged document
 * gives back its input exactly. Indexes go stale once a line is inserted or erased, so each change
 * looks them up afresh.
 */
#include "platform/profile/ini_text.h"

#include "platform/profile/names.h"

namespace plat::ini {
namespace {

using plat::profile_names::EqualNoCase;

// The UTF-8 byte order mark, held apart from the lines so that a header on the first line is still
// recognised.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Used just for lines that Set adds or has to complete; other line ends stay as they were.
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the same bytes and must not outlive them.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

enum class LineKind { Other, Section, Key };

// The views point into the classified line, so they are good only while that line's text is
// unchanged.
struct Parsed {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name
  std::string_view value;  // a key line's trimmed value
};

// The order of the tests matters: ;a=b is a comment and [a=b] a section, although both hold an
// '='. A header followed by more text, such as [x] y, does not end in ']' and counts as Other.
Parsed Classify(std::string_view text) {
  std::string_view trimmed = Trim(text);
  if (trimmed.empty() || trimmed.front() == ';') return {};
  if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
    return {LineKind::Section, Trim(trimmed.substr(1, trimmed.size() - 2)), {}};
  // The first '=' splits the line, so p = a=b gives the key p and the value a=b.
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  return {LineKind::Key, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Takes off one matching pair only; a lone quote stays, because a single character cannot be both
// ends.
std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

}  // namespace

Document::Document(std::string bytes) {
  std::string_view rest(bytes);
  if (rest.substr(0, kBom.size()) == kBom) {
    bom_ = kBom;
    rest.remove_prefix(kBom.size());
  }
  while (!rest.empty()) {
    std::size_t stop = rest.find_first_of("\r\n");
    if (stop == std::string_view::npos) {
      lines_.push_back({std::string(rest), ""});
      break;
    }
    // CR LF counts as one line end, a lone CR or LF as one each: a, CR LF, LF, b gives the lines
    // a, an empty one, and b.
    std::size_t endLength = (rest[stop] == '\r' && stop + 1 < rest.size() && rest[stop + 1] == '\n') ? 2 : 1;
    lines_.push_back({std::string(rest.substr(0, stop)), std::string(rest.substr(stop, endLength))});
    rest.remove_prefix(stop + endLength);
  }
}

// Just the first section of a name is seen; a later one with the same name is neither searched nor
// removed. Keys above the first header belong to no section and are not found.
std::optional<Document::SectionRange> Document::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Parsed parsed = Classify(lines_[i].text);
    if (parsed.kind != LineKind::Section || !EqualNoCase(parsed.name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && Classify(lines_[end].text).kind != LineKind::Section) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// The index counts from the start of lines_, not from the header.
std::optional<std::size_t> Document::FindKey(const SectionRange& range, std::string_view key) const {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    Parsed parsed = Classify(lines_[i].text);
    if (parsed.kind == LineKind::Key && EqualNoCase(parsed.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> Document::Lookup(std::string_view section, std::string_view key) const {
  std::optional<SectionRange> range = FindSection(section);
  if (!range) return std::nullopt;
  std::optional<std::size_t> line = FindKey(*range, key);
  if (!line) return std::nullopt;
  return Unquote(Classify(lines_[*line].text).value);
}

// Without this, a header added after an unterminated last line would run onto it.
void Document::EndLastLine() {
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = kLineEnd;
}

// The texts must already have passed FitsOnOneLine, since a CR or LF inside them would be read
// back as a further line.
bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string text = std::string(key) + "=" + std::string(value);
  std::optional<SectionRange> range = FindSection(section);
  if (!range) {
    EndLastLine();
    lines_.push_back({"[" + std::string(section) + "]", std::string(kLineEnd)});
    lines_.push_back({std::move(text), std::string(kLineEnd)});
    return true;
  }
  if (std::optional<std::size_t> line = FindKey(*range, key)) {
    // The whole line is compared, so replacing a = 1 with a=1 counts as a change even though the
    // value is equal.
    if (lines_[*line].text == text) return false;
    lines_[*line].text = std::move(text);
    return true;
  }
  // After the section's last key line, so trailing blank and comment lines stay at its end.
  std::size_t after = range->header;
  for (std::size_t i = range->header + 1; i < range->end; ++i)
    if (Classify(lines_[i].text).kind == LineKind::Key) after = i;
  // The line found, or the header of a section without keys, may be the file's last and lack an
  // end; the new line would otherwise be glued to it.
  if (lines_[after].end.empty()) lines_[after].end = kLineEnd;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1),
                Line{std::move(text), std::string(kLineEnd)});
  return true;
}

bool Document::RemoveKey(std::string_view section, std::string_view key) {
  std::optional<SectionRange> range = FindSection(section);
  if (!range) return false;
  std::optional<std::size_t> line = FindKey(*range, key);
  if (!line) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
  return true;
}

bool Document::RemoveSection(std::string_view section) {
  std::optional<SectionRange> range = FindSection(section);
  if (!range) return false;
  // Everything up to the next header goes, comments and blank lines included.
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
               lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
  return true;
}

std::string Document::Bytes() const {
  std::string bytes = bom_;
  for (const Line& line : lines_) {
    bytes += line.text;
    bytes += line.end;
  }
  return bytes;
}

// Unsigned arithmetic makes the wrap well defined: 4294967297 gives 1 and -1 gives 4294967295.
// Reading stops at the first other character, so 12px gives 12.
std::uint32_t ParseInt(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  std::uint32_t result = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    result = result * 10u + static_cast<std::uint32_t>(value[i] - '0');
  return negative ? 0u - result : result;
}

bool FitsOnOneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace plat::ini
