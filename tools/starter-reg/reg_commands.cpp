/*
 * Carries out one registry command given as words and returns the exit status. Run checks the
 * number of operands, reduces the key to a path below HKEY_CURRENT_USER and hands over to one
 * function per command. Get and List read the store into a local Hive, while Set and Delete make
 * their change inside a callback given to ChangeHive and tell it whether anything changed. Set
 * turns the typed text into the bytes that are stored, and Shown turns stored bytes back into text
 * for Get. Results go to out and complaints to err.
 */
#include "tools/starter-reg/reg_commands.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>

#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/fs/special_folders.h"
#include "platform/profile/names.h"
#include "platform/profile/registry_calls.h"
#include "platform/profile/registry_store.h"

namespace starter_reg {
namespace {

using plat::profile_names::EqualNoCase;
using plat::registry::Hive;
using plat::registry::Key;
using plat::registry::Value;

constexpr const char* kUsageText =
    "usage: starter-reg get KEY NAME\n"
    "       starter-reg set KEY NAME TYPE DATA   (TYPE: sz | expand_sz | dword | binary | path)\n"
    "       starter-reg delete KEY [NAME]\n"
    "       starter-reg list [KEY]\n"
    "       starter-reg --help\n"
    "KEY as HKCU\\Software\\Vendor\\Product (the hive prefix is optional, / is accepted)\n";

// Returns the status as well as printing, so a caller can end with it in one statement.
int Usage(std::ostream& err, const std::string& why) {
  err << "starter-reg: " << why << "\n" << kUsageText;
  return kUsage;
}

int Unusable(std::ostream& err) {
  err << "starter-reg: the registry store " << plat::registry::StorePath()
      << " cannot be used (not a store of this format, or locked)\n";
  return kStoreUnusable;
}

// The key path below HKEY_CURRENT_USER; nothing for another hive.
std::optional<std::string> KeyPath(std::string key) {
  // Slashes are turned first, because the hive name is cut off below at the first backslash.
  for (char& c : key)
    if (c == '/') c = '\\';
  std::string normal = plat::registry::NormalKeyPath(key);
  // With no backslash, find gives npos and the whole path is the first part. This is a view into
  // normal, so normal must not change while it is in use.
  std::string_view first = std::string_view(normal).substr(0, normal.find('\\'));
  // For "HKCU\Software" the first part has 4 characters and the rest starts at 5, giving
  // "Software". The hive name alone gives an empty path, which means the hive itself.
  if (EqualNoCase(first, "HKCU") || EqualNoCase(first, "HKEY_CURRENT_USER"))
    return first.size() == normal.size() ? std::string() : normal.substr(first.size() + 1);
  // Without this check "HKLM\Software" would be taken for a key named HKLM below
  // HKEY_CURRENT_USER.
  for (std::string_view hive : {"HKLM", "HKCR", "HKU", "HKCC", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT",
                                "HKEY_USERS", "HKEY_CURRENT_CONFIG"})
    if (EqualNoCase(first, hive)) return std::nullopt;
  return normal;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    // A plain char may be negative, and shifting it would give an index outside the digit table.
    auto b = static_cast<unsigned char>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Takes digits of either case without separators: "1F" gives 1 * 16 + 15 = 31. An odd length or
// any other character gives nothing, but empty text gives an empty value, which is valid.
std::optional<std::string> FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int high = digit(text[i]);
    int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::optional<std::string> DwordBytes(const std::string& text) {
  // Decimal digits only, so signs and 0x are refused. Ten digits at most keep stoull from
  // overflowing; the next check then refuses values such as 4294967296.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  unsigned long long number = std::stoull(text);
  if (number > 0xFFFFFFFFull) return std::nullopt;
  std::string bytes;
  // The low byte comes first: 258 is stored as 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((number >> (8 * i)) & 0xFF);
  return bytes;
}

// A host folder's Windows-shaped form: "~" is the home folder, a relative path is below ours.
std::string WindowsFormOfHostPath(const std::string& text) {
  std::string path = text;
  // "~/games" becomes the home folder followed by "/games". A form like "~name" is not expanded
  // and counts as a relative path.
  if (path == "~" || path.rfind("~/", 0) == 0) path = plat::fs::HomeFolder() + path.substr(1);
  std::filesystem::path host(path);
  if (host.is_relative()) host = std::filesystem::current_path() / host;
  // This works on the text alone: "." and ".." are resolved without looking at the disk, so the
  // folder need not exist and links are not followed. A closing slash survives it and is removed
  // next, except for the root "/".
  std::string normal = host.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return plat::WindowsPath(normal);
}

std::string Shown(const Value& value) {
  if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
    std::string text = value.bytes;
    // Drops the one terminating null that Set adds; a string stored without it is shown whole.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // A dword that is not exactly 4 bytes long falls through and is shown as hexadecimal.
  if (value.type == REG_DWORD && value.bytes.size() == 4) {
    unsigned long number = 0;
    // Goes from the highest byte down, undoing DwordBytes: 02 01 00 00 gives 0, 0, 1 and then 1 *
    // 256 + 2 = 258.
    for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value.bytes[static_cast<std::size_t>(i)]);
    return std::to_string(number);
  }
  return Hex(value.bytes);
}

int Get(const std::string& key, const std::string& name, std::ostream& out, std::ostream& err) {
  Hive hive;
  if (plat::registry::ReadHive(hive) != ERROR_SUCCESS) return Unusable(err);
  // Both pointers lead into hive, so it has to live until the value is printed. A missing key and
  // a missing value end in the same message.
  const Key* stored = hive.FindKey(key);
  const Value* value = stored != nullptr ? stored->FindValue(name) : nullptr;
  if (value == nullptr) {
    err << "starter-reg: no value \"" << name << "\" in HKCU\\" << key << "\n";
    return kMissing;
  }
  out << Shown(*value) << "\n";
  return kDone;
}

int Set(const std::string& key, const std::string& name, const std::string& type, const std::string& data,
        std::ostream& err) {
  // All checks on the operands come before ChangeHive, so a usage error leaves the store alone.
  if (key.empty()) return Usage(err, "values belong to a key below the hive");
  // The "path" branch relies on this default: it sets only the bytes and is stored as REG_SZ.
  DWORD kind = REG_SZ;
  std::optional<std::string> bytes;
  if (type == "sz" || type == "expand_sz") {
    kind = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
    // The terminating null is part of the stored bytes, so empty data still gives one byte.
    bytes = data + std::string(1, '\0');
  } else if (type == "dword") {
    kind = REG_DWORD;
    bytes = DwordBytes(data);
  } else if (type == "binary") {
    kind = REG_BINARY;
    bytes = FromHex(data);
  } else if (type == "path") {
    bytes = WindowsFormOfHostPath(data) + std::string(1, '\0');
  } else {
    return Usage(err, "unknown type \"" + type + "\"");
  }
  // Only dword and binary can get here without bytes; the string types always produce some.
  if (!bytes) return Usage(err, "\"" + data + "\" is not a " + type + " value");
  if (!plat::profile_names::IsUtf8(key) || !plat::profile_names::IsUtf8(name))
    return Usage(err, "key and value names must be UTF-8");
  DWORD result = plat::registry::ChangeHive([&](Hive& hive, bool& changed) {
    hive.StoreKey(key).SetValue(name, kind, *bytes);
    changed = true;
    return ERROR_SUCCESS;
  });
  return result == ERROR_SUCCESS ? kDone : Unusable(err);
}

// With a name only that value goes; without one the key goes with everything below it.
int Delete(const std::string& key, const std::optional<std::string>& name, std::ostream& err) {
  if (key.empty()) return Usage(err, "the hive itself cannot be deleted");
  DWORD result = plat::registry::ChangeHive([&](Hive& hive, bool& changed) {
    if (name) {
      Key* stored = hive.FindKey(key);
      changed = stored != nullptr && stored->DeleteValue(*name);
    } else {
      changed = hive.DeleteTree(key);
    }
    // Not found is returned through ChangeHive, so the code below can tell a missing entry from a
    // store that cannot be used.
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (result == ERROR_FILE_NOT_FOUND) {
    err << "starter-reg: " << (name ? "no value \"" + *name + "\" in " : std::string("no key ")) << "HKCU\\" << key
        << "\n";
    return kMissing;
  }
  return result == ERROR_SUCCESS ? kDone : Unusable(err);
}

int List(const std::string& key, std::ostream& out, std::ostream& err) {
  Hive hive;
  if (plat::registry::ReadHive(hive) != ERROR_SUCCESS) return Unusable(err);
  // Tells a key that does not exist from one that has nothing below it to list.
  if (!hive.KeyExists(key)) {
    err << "starter-reg: no key HKCU\\" << key << "\n";
    return kMissing;
  }
  out << plat::registry::FormatKeys(hive.KeysBelow(key), "  ") << "\n";
  return kDone;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err, "no command");
  const std::string& command = args[0];
  // Help counts only as the sole word; "help get" goes on and ends as a bad command line.
  if (args.size() == 1 && (command == "--help" || command == "-h" || command == "help")) {
    out << kUsageText;
    return kDone;
  }
  std::size_t operands = args.size() - 1;
  std::optional<std::string> key;
  // The key is read before the command is looked at, so another hive is refused whatever the
  // command is.
  if (operands >= 1) {
    key = KeyPath(args[1]);
    if (!key) return Usage(err, "only HKEY_CURRENT_USER is kept");
  }
  // Each use of *key below is behind a count of at least one operand, which guarantees that key
  // was set above.
  if (command == "get" && operands == 2) return Get(*key, args[2], out, err);
  if (command == "set" && operands == 4) return Set(*key, args[2], args[3], args[4], err);
  // A missing NAME becomes nullopt and deletes the key, whereas an empty NAME is still a name and
  // deletes just that value.
  if (command == "delete" && (operands == 1 || operands == 2))
    return Delete(*key, operands == 2 ? std::optional<std::string>(args[2]) : std::nullopt, err);
  // Only list may come without a key; the empty path then stands for the whole hive.
  if (command == "list" && operands <= 1) return List(key.value_or(""), out, err);
  return Usage(err, "bad command line");
}

}  // namespace starter_reg
