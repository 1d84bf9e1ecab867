// The registry's current-user hive in memory, and its text form in the store file:
//   {"format": "starter-registry/1",
//    "HKEY_CURRENT_USER": {
//      "Software\\A": {"Name": {"type": "REG_SZ", "text": "..."}},
//      "Software\\A\\B": {}}}
// Keys are named by their full path below the hive; a key exists when it is stored or lies
// above a stored one. Names match ignoring ASCII case and keep their first spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plat::registry {

struct Value {
  std::string name;
  DWORD type = 0;
  std::string bytes;  // exactly as set
};

struct Key {
  std::string path;
  std::vector<Value> values;

  Value* FindValue(std::string_view name);
  const Value* FindValue(std::string_view name) const;
  // Sets or adds the value; a present one keeps its spelling.
  void SetValue(std::string_view name, DWORD type, std::string bytes);
  bool DeleteValue(std::string_view name);
};

class Hive {
 public:
  Key* FindKey(std::string_view path);
  const Key* FindKey(std::string_view path) const;
  // Stored, or above a stored key; the hive's root ("") always exists.
  bool KeyExists(std::string_view path) const;
  bool HasSubkeys(std::string_view path) const;
  // The stored key of that path, made (with the spellings of present parents) when missing.
  Key& StoreKey(std::string_view path);
  // Removes the key and everything below it; answers whether anything was there.
  bool DeleteTree(std::string_view path);

  // The keys at or below path, in store order.
  std::vector<const Key*> KeysBelow(std::string_view path) const;

  std::vector<Key>& Keys() { return keys_; }
  const std::vector<Key>& Keys() const { return keys_; }

 private:
  std::vector<Key> keys_;
};

// A key path with backslash separators only and no empty components.
std::string NormalKeyPath(std::string_view path);
// path + "\\" + sub, either of them possibly empty.
std::string JoinKeyPath(std::string_view path, std::string_view sub);
// True when path lies strictly below ancestor (component-wise, ignoring case).
bool IsBelow(std::string_view path, std::string_view ancestor);

// The store text; nothing (and the reason) when it is not exactly a store of this format.
std::optional<Hive> ParseStore(std::string_view text, std::string* why = nullptr);
// Keys and values sorted ignoring case; "text" or "dword" where they describe the bytes exactly.
std::string FormatStore(const Hive& hive);
// The store's form of some keys: {"path": {values}, ...} one key per line.
std::string FormatKeys(const std::vector<const Key*>& keys, std::string_view indent);

// The store's type names: "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD".
std::optional<DWORD> TypeOfName(std::string_view name);

}  // namespace plat::registry
