/*
 * Turns the store text into a Hive and back, and does the look-ups and edits on the hive in
 * between. ParseStore checks the text strictly and builds each value through ParseValue;
 * FormatStore goes through FormatKeys to FormatValue, which picks a readable form only where it
 * gives back the same bytes. Keys sit in one flat vector, so parents, subkeys and whole trees are
 * found by comparing path prefixes, not by walking nodes. Nothing here locks or touches a file.
 */
#include "platform/profile/registry_model.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/profile/names.h"

namespace plat::registry {
namespace {

using plat::profile_names::EqualNoCase;
using plat::profile_names::FoldAscii;
using plat::profile_names::LessNoCase;

constexpr std::string_view kFormat = "starter-registry/1";
constexpr std::string_view kHive = "HKEY_CURRENT_USER";

struct TypeName {
  DWORD type;
  std::string_view name;
};
constexpr TypeName kTypeNames[] = {{1, "REG_SZ"}, {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"}, {4, "REG_DWORD"}};

// JSON's own writer adds the quotes and escapes, so the path A\B comes out with its backslash
// doubled. It throws on text that is not UTF-8, which is why FormatValue tests bytes before it
// quotes them.
std::string Quote(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// Two names that differ only in ASCII case give the same string here, so a std::set can find them.
std::string Folded(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = FoldAscii(c);
  return result;
}

// Nothing for an odd length or a character that is not a hex digit. Empty hex is valid and gives
// empty bytes, so a value without data can be stored.
std::optional<std::string> DecodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]);
    int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: 4a gives 4 * 16 + 10 = 74.
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string EncodeHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    // A plain char may be signed; byte 0xF0 would then be negative and the shift would index
    // before the digits.
    auto b = static_cast<unsigned char>(c);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Answers false so that a caller can set the reason and return in one statement; a null why just
// drops the reason.
bool Fail(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// The same for functions that return an optional.
std::nullopt_t Refuse(std::string* why, const std::string& reason) {
  Fail(why, reason);
  return std::nullopt;
}

// Needs a fresh out, since the dword branch appends to its bytes. The form is not tied to the
// type: a REG_BINARY given as text is accepted, and FormatValue later writes it as hex.
bool ParseValue(const std::string& name, const nlohmann::json& item, Value& out, std::string* why) {
  // Two members with "type" among them leave room for just one data form. An extra member is
  // refused here instead of being lost at the next rewrite.
  if (!item.is_object() || item.size() != 2 || !item.contains("type"))
    return Fail(why, "value \"" + name + "\" is not {\"type\": ..., one of text/dword/hex}");
  const nlohmann::json& type = item["type"];
  if (type.is_string()) {
    std::optional<DWORD> known = TypeOfName(type.get<std::string>());
    if (!known) return Fail(why, "value \"" + name + "\" has an unknown type name");
    out.type = *known;
  } else if (type.is_number_unsigned() && type.get<std::uint64_t>() <= 0xFFFFFFFFu) {
    // Types outside kTypeNames are written as plain numbers, so a REG_QWORD comes back through
    // this branch as 11.
    out.type = static_cast<DWORD>(type.get<std::uint64_t>());
  } else {
    return Fail(why, "value \"" + name + "\" has a bad type");
  }
  out.name = name;
  if (auto text = item.find("text"); text != item.end()) {
    if (!text->is_string()) return Fail(why, "value \"" + name + "\" has a text that is not a string");
    out.bytes = text->get<std::string>();
    // The file's text leaves out the terminator, but the stored bytes have it: "ab" becomes three
    // bytes.
    out.bytes += '\0';
  } else if (auto dword = item.find("dword"); dword != item.end()) {
    if (!dword->is_number_unsigned() || dword->get<std::uint64_t>() > 0xFFFFFFFFu)
      return Fail(why, "value \"" + name + "\" has a dword out of range");
    auto number = static_cast<DWORD>(dword->get<std::uint64_t>());
    // Lowest byte first, whatever the host's byte order: 258 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
  } else if (auto hex = item.find("hex"); hex != item.end()) {
    std::optional<std::string> bytes = hex->is_string() ? DecodeHex(hex->get<std::string>()) : std::nullopt;
    if (!bytes) return Fail(why, "value \"" + name + "\" has bad hex");
    out.bytes = std::move(*bytes);
  } else {
    return Fail(why, "value \"" + name + "\" has neither text, dword nor hex");
  }
  return true;
}

// Text and dword are used only when ParseValue would rebuild exactly these bytes from them;
// everything else goes out as hex.
std::string FormatValue(const Value& value) {
  std::string type;
  for (const TypeName& known : kTypeNames)
    if (known.type == value.type) type = Quote(known.name);
  if (type.empty()) type = std::to_string(value.type);

  std::string data;
  const std::string& bytes = value.bytes;
  bool stringType = value.type == 1 || value.type == 2;
  // The last byte must be the only null. The bytes of "ab" plus a null become text; "ab" without
  // one, a string with a null inside, or empty data would not come back the same and fall through
  // to hex.
  if (stringType && !bytes.empty() && bytes.back() == '\0' &&
      bytes.find('\0') == bytes.size() - 1 &&
      plat::profile_names::IsUtf8(std::string_view(bytes).substr(0, bytes.size() - 1))) {
    data = "\"text\": " + Quote(std::string_view(bytes).substr(0, bytes.size() - 1));
  } else if (value.type == 4 && bytes.size() == 4) {
    DWORD number = 0;
    // Reads from the highest byte down, the reverse of ParseValue: 02 01 00 00 runs through 0, 0,
    // 1 and ends at 1 * 256 + 2 = 258.
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    data = "\"dword\": " + std::to_string(number);
  } else {
    data = "\"hex\": \"" + EncodeHex(bytes) + "\"";
  }
  return Quote(value.name) + ": {\"type\": " + type + ", " + data + "}";
}

}  // namespace

// The pointer goes into the values vector, so adding or deleting a value can make it dangle.
Value* Key::FindValue(std::string_view name) {
  for (Value& value : values)
    if (EqualNoCase(value.name, name)) return &value;
  return nullptr;
}

// The cast is sound because the other overload only reads.
const Value* Key::FindValue(std::string_view name) const { return const_cast<Key*>(this)->FindValue(name); }

void Key::SetValue(std::string_view name, DWORD type, std::string bytes) {
  if (Value* present = FindValue(name)) {
    present->type = type;
    present->bytes = std::move(bytes);
    return;
  }
  values.push_back(Value{std::string(name), type, std::move(bytes)});
}

// Erasing one match is enough: SetValue and ParseStore do not let in a second name that is equal
// ignoring case.
bool Key::DeleteValue(std::string_view name) {
  auto found = std::find_if(values.begin(), values.end(), [&](const Value& v) { return EqualNoCase(v.name, name); });
  if (found == values.end()) return false;
  values.erase(found);
  return true;
}

std::string NormalKeyPath(std::string_view path) {
  std::string result;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) {
      if (!result.empty()) result += '\\';
      result += path.substr(i, j - i);
    }
    i = j + 1;
  }
  return result;
}

std::string JoinKeyPath(std::string_view path, std::string_view sub) {
  if (path.empty()) return std::string(sub);
  if (sub.empty()) return std::string(path);
  return std::string(path) + "\\" + std::string(sub);
}

// The character after the prefix must be a backslash, so Software\AB is not below Software\A. The
// size test comes first to keep that index in range. The root needs its own case because top-level
// paths have no leading backslash.
bool IsBelow(std::string_view path, std::string_view ancestor) {
  if (ancestor.empty()) return !path.empty();
  return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
         EqualNoCase(path.substr(0, ancestor.size()), ancestor);
}

// The pointer goes into keys_ and may dangle once a key is added or erased.
Key* Hive::FindKey(std::string_view path) {
  for (Key& key : keys_)
    if (EqualNoCase(key.path, path)) return &key;
  return nullptr;
}

const Key* Hive::FindKey(std::string_view path) const { return const_cast<Hive*>(this)->FindKey(path); }

bool Hive::KeyExists(std::string_view path) const { return path.empty() || FindKey(path) != nullptr || HasSubkeys(path); }

bool Hive::HasSubkeys(std::string_view path) const {
  return std::any_of(keys_.begin(), keys_.end(), [&](const Key& key) { return IsBelow(key.path, path); });
}

// Expects a normal, non-empty path, as ParseStore refuses any other on the next load. The
// reference holds only until keys_ changes again.
Key& Hive::StoreKey(std::string_view path) {
  if (Key* present = FindKey(path)) return *present;
  // Each component keeps the spelling of a key already stored under it.
  std::string spelled;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    std::string candidate = JoinKeyPath(spelled, path.substr(i, j - i));
    // The first stored key that has the candidate as a prefix of whole components lends its
    // spelling. With Software\A stored, SOFTWARE\New first becomes Software and is then stored as
    // Software\New, so one parent does not end up in the file under two spellings.
    for (const Key& key : keys_) {
      if (key.path.size() >= candidate.size() &&
          (key.path.size() == candidate.size() || key.path[candidate.size()] == '\\') &&
          EqualNoCase(std::string_view(key.path).substr(0, candidate.size()), candidate)) {
        candidate = key.path.substr(0, candidate.size());
        break;
      }
    }
    spelled = std::move(candidate);
    i = j + 1;
  }
  keys_.push_back(Key{std::move(spelled), {}});
  return keys_.back();
}

// An empty path clears the hive, since every other path lies below the root.
bool Hive::DeleteTree(std::string_view path) {
  std::size_t before = keys_.size();
  std::erase_if(keys_, [&](const Key& key) { return EqualNoCase(key.path, path) || IsBelow(key.path, path); });
  return keys_.size() != before;
}

// The pointers go into keys_, so use them before the hive's keys change.
std::vector<const Key*> Hive::KeysBelow(std::string_view path) const {
  std::vector<const Key*> result;
  for (const Key& key : keys_)
    if (EqualNoCase(key.path, path) || IsBelow(key.path, path)) result.push_back(&key);
  return result;
}

// Type names match exactly; "reg_sz" is unknown.
std::optional<DWORD> TypeOfName(std::string_view name) {
  for (const TypeName& known : kTypeNames)
    if (known.name == name) return known.type;
  return std::nullopt;
}

std::optional<Hive> ParseStore(std::string_view text, std::string* why) {
  // Names that differ only in ASCII case would be merged by a rewrite: such a file is refused.
  std::vector<std::set<std::string>> seen;
  bool duplicate = false;
  // The parser would quietly keep just one of two equal names, so they are caught while parsing.
  // Each open object has its own set of folded names on the stack, which lets the same value name
  // appear under different keys.
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start) seen.emplace_back();
    if (event == nlohmann::json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    if (event == nlohmann::json::parse_event_t::key && !seen.empty() &&
        !seen.back().insert(Folded(parsed.get<std::string>())).second)
      duplicate = true;
    // True keeps the parsed piece; false would drop it from the document.
    return true;
  };
  // The last argument turns exceptions off, so bad text yields a discarded document instead.
  nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), watch, false);
  if (document.is_discarded()) return Refuse(why, "not JSON");
  if (duplicate) return Refuse(why, "a name appears twice");
  if (!document.is_object() || document.size() != 2 || !document.contains("format") ||
      !document.contains(kHive) || document["format"] != kFormat)
    return Refuse(why, "not a store of format starter-registry/1");
  const nlohmann::json& keys = document[std::string(kHive)];
  if (!keys.is_object()) return Refuse(why, "HKEY_CURRENT_USER is not an object");

  Hive hive;
  for (const auto& [path, values] : keys.items()) {
    // Only the normal spelling is taken; otherwise A\B and A\\B could stand in the file as two
    // keys for one path.
    if (path.empty() || NormalKeyPath(path) != path)
      return Refuse(why, "bad key path \"" + path + "\"");
    if (!values.is_object()) return Refuse(why, "key \"" + path + "\" is not an object");
    Key key{path, {}};
    for (const auto& [name, item] : values.items()) {
      Value value;
      if (!ParseValue(name, item, value, why)) return std::nullopt;
      key.values.push_back(std::move(value));
    }
    // Added directly, without StoreKey: duplicates are already refused, and the file's spellings
    // are kept as they are.
    hive.Keys().push_back(std::move(key));
  }
  return hive;
}

// Sorts pointers and leaves the hive's own order alone. No keys at all gives {}.
std::string FormatKeys(const std::vector<const Key*>& keys, std::string_view indent) {
  std::vector<const Key*> sorted = keys;
  std::sort(sorted.begin(), sorted.end(), [](const Key* a, const Key* b) { return LessNoCase(a->path, b->path); });
  std::string text = "{";
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    text += k == 0 ? "\n" : ",\n";
    text += indent;
    text += Quote(sorted[k]->path) + ": {";
    std::vector<const Value*> values;
    for (const Value& value : sorted[k]->values) values.push_back(&value);
    std::sort(values.begin(), values.end(), [](const Value* a, const Value* b) { return LessNoCase(a->name, b->name); });
    for (std::size_t v = 0; v < values.size(); ++v) {
      if (v != 0) text += ", ";
      text += FormatValue(*values[v]);
    }
    text += "}";
  }
  text += "}";
  return text;
}

// Because of the sorting, the order in which keys and values were added does not show in the text.
std::string FormatStore(const Hive& hive) {
  std::vector<const Key*> keys;
  for (const Key& key : hive.Keys()) keys.push_back(&key);
  return "{\"format\": " + Quote(kFormat) + ",\n \"" + std::string(kHive) + "\": " + FormatKeys(keys, "   ") + "}\n";
}

}  // namespace plat::registry
