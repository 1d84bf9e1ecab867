// The settings-file (INI) engine on bytes: look-ups and changes that keep every other byte of the
// file exactly as it was. The file calls in ini_calls.cpp read and write through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

class Document {
 public:
  explicit Document(std::string bytes);

  // The value read for section/key (trimmed, one pair of surrounding quotes removed), or nothing
  // when the section or key is missing. Names match ignoring ASCII case; the first one counts.
  std::optional<std::string> Lookup(std::string_view section, std::string_view key) const;

  // Changes; each answers whether the bytes changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool RemoveKey(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);

  std::string Bytes() const;

 private:
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n", "\r", or "" for a last line without one
  };
  struct SectionRange {
    std::size_t header;  // index of the [name] line
    std::size_t end;     // one past its last line
  };

  std::optional<SectionRange> FindSection(std::string_view section) const;
  std::optional<std::size_t> FindKey(const SectionRange& range, std::string_view key) const;
  void EndLastLine();

  std::string bom_;
  std::vector<Line> lines_;
};

// GetPrivateProfileIntA's reading of a value: blanks, an optional sign, the leading decimal
// digits modulo 2^32, the sign applied; no digits gives 0.
std::uint32_t ParseInt(std::string_view value);

// True when a name or value can be written as one line.
bool FitsOnOneLine(std::string_view text);

}  // namespace plat::ini
