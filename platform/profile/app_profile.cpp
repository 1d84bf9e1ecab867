/*
 * Keeps an application's settings as typed values, one registry key per section, by building a
 * path from the caller's names and going through the Reg* calls. Getters share ReadValue, which
 * hands back the stored type and raw bytes for each of them to check before use. Value writes
 * share WriteValue, which makes the section's key when needed, while the two removal forms of
 * WriteString open existing keys only. Nothing is remembered between calls, and handles opened
 * inside are closed before returning, except those GetAppRegistryKey and GetSectionKey hand to
 * their caller.
 */
#include "platform/profile/app_profile.h"

#include <optional>
#include <algorithm>
#include <string>

#include "platform/profile/registry_calls.h"

namespace plat::profile {
namespace {

// With the names "Demo" and "Editor" the result is Software\Demo\Editor. A null name gives no
// path, which the callers turn into a default, FALSE or a null handle.
std::optional<std::string> AppKeyPath(LPCSTR registryKey, LPCSTR profileName) {
  if (registryKey == nullptr || profileName == nullptr) return std::nullopt;
  return std::string("Software\\") + registryKey + "\\" + profileName;
}

std::optional<std::string> SectionPath(LPCSTR registryKey, LPCSTR profileName, LPCSTR section) {
  std::optional<std::string> app = AppKeyPath(registryKey, profileName);
  if (!app || section == nullptr) return std::nullopt;
  return *app + "\\" + section;
}

// Reads one value without making any key; nothing when the key or the value is missing.
struct Stored {
  // The REG_* type as stored; it must be checked before the bytes are interpreted.
  DWORD type;
  // The raw data, including a string's terminator if one was stored.
  std::string bytes;
};

// Queries twice: without a buffer to learn the size, then with a buffer of that size.
std::optional<Stored> ReadValue(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry) {
  std::optional<std::string> path = SectionPath(registryKey, profileName, section);
  if (!path || entry == nullptr) return std::nullopt;
  HKEY key = nullptr;
  // Any failure to open counts as missing, not just an absent key.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path->c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<Stored> result;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string bytes(size, '\0');
    // The value may change between the two queries: a second size mismatch counts as missing.
    if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) == ERROR_SUCCESS) {
      // The value may have shrunk since the first query; size now holds the count really copied.
      bytes.resize(size);
      result = Stored{type, std::move(bytes)};
    }
  }
  RegCloseKey(key);
  return result;
}

// GetSectionKey makes the key before the value is set, so a failed write can still leave a new,
// empty section behind.
BOOL WriteValue(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, DWORD type,
                const BYTE* data, DWORD size) {
  HKEY key = GetSectionKey(registryKey, profileName, section);
  if (key == nullptr) return FALSE;
  LONG result = RegSetValueExA(key, entry, 0, type, data, size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

CString GetString(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, LPCSTR def) {
  std::optional<Stored> value = ReadValue(registryKey, profileName, section, entry);
  // Another type, such as REG_DWORD, gives the default and is not converted. REG_EXPAND_SZ text
  // comes back with its %NAME% parts unexpanded.
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return CString(def);
  // The text ends at its terminator, or at the end of the bytes when it was stored without one.
  std::string text = value->bytes.substr(0, value->bytes.find('\0'));
  return CString(std::move(text));
}

UINT GetInt(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, int def) {
  std::optional<Stored> value = ReadValue(registryKey, profileName, section, entry);
  // A negative default passes through the unsigned result: -1 arrives as 0xFFFFFFFF, and a cast to
  // int restores it.
  if (!value || value->type != REG_DWORD || value->bytes.size() != 4) return static_cast<UINT>(def);
  UINT number = 0;
  // Builds the number from its highest byte down, whatever the host's byte order: 2C 01 00 00
  // gives 0, 0, 1, then 1 * 256 + 0x2C = 300. The unsigned char cast stops bytes from 0x80 up from
  // sign-extending over the higher ones.
  for (int i = 3; i >= 0; --i) number = (number << 8) | static_cast<unsigned char>(value->bytes[static_cast<std::size_t>(i)]);
  return number;
}

BOOL GetBinary(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, BYTE** data, UINT* bytes) {
  if (data == nullptr || bytes == nullptr) return FALSE;
  *data = nullptr;
  *bytes = 0;
  std::optional<Stored> value = ReadValue(registryKey, profileName, section, entry);
  if (!value || value->type != REG_BINARY) return FALSE;
  *data = new BYTE[value->bytes.size() > 0 ? value->bytes.size() : 1];
  // An empty value copies nothing into its one-byte array, so TRUE still comes with a non-null
  // pointer to free and a count of 0.
  std::copy(value->bytes.begin(), value->bytes.end(), *data);
  *bytes = static_cast<UINT>(value->bytes.size());
  return TRUE;
}

// The entry is tested first, so a null entry removes the section even when a value is given. Both
// removals answer FALSE when there was nothing to remove.
BOOL WriteString(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, LPCSTR value) {
  if (entry == nullptr) {
    std::optional<std::string> app = AppKeyPath(registryKey, profileName);
    if (!app || section == nullptr) return FALSE;
    HKEY key = nullptr;
    // Opened rather than created, so a removal from an absent profile leaves no empty key behind.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, app->c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return FALSE;
    // Fails while the section's key still has subkeys.
    LONG result = RegDeleteKeyA(key, section);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
  }
  if (value == nullptr) {
    std::optional<std::string> path = SectionPath(registryKey, profileName, section);
    if (!path) return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path->c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return FALSE;
    LONG result = RegDeleteValueA(key, entry);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
  }
  std::string text(value);
  // The size counts the terminator, as REG_SZ data expects: "on" is stored as three bytes.
  return WriteValue(registryKey, profileName, section, entry, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    static_cast<DWORD>(text.size() + 1));
}

BOOL WriteInt(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, int value) {
  auto number = static_cast<DWORD>(value);
  BYTE bytes[4];
  // Lowest byte first, the order GetInt reads: 300 is 0x12C and becomes 2C 01 00 00. Shifting the
  // unsigned copy keeps negatives well defined, so -1 becomes four FF bytes.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<BYTE>((number >> (8 * i)) & 0xFF);
  return WriteValue(registryKey, profileName, section, entry, REG_DWORD, bytes, 4);
}

// Null data is accepted only with a count of 0, which stores an empty value; otherwise
// RegSetValueExA refuses it.
BOOL WriteBinary(LPCSTR registryKey, LPCSTR profileName, LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes) {
  return WriteValue(registryKey, profileName, section, entry, REG_BINARY, data, bytes);
}

HKEY GetAppRegistryKey(LPCSTR registryKey, LPCSTR profileName) {
  std::optional<std::string> path = AppKeyPath(registryKey, profileName);
  if (!path) return nullptr;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

HKEY GetSectionKey(LPCSTR registryKey, LPCSTR profileName, LPCSTR section) {
  std::optional<std::string> path = SectionPath(registryKey, profileName, section);
  if (!path) return nullptr;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

}  // namespace plat::profile
