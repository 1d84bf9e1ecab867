// The built-in Game Explorer helper: a pseudo-module whose functions record into the registry store.
#include "platform/shell/game_explorer.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/lasterror.h"
#include "platform/base/textconv.h"
#include "platform/fs/path.h"
#include "platform/profile/registry_calls.h"

namespace {

constexpr std::string_view kHelperName = "GameuxInstallHelper.dll";

// The one module there is; its address is its handle.
char g_helperModule;

// The address is used only as an identity to compare with; nothing reads through it.
HMODULE HelperModule() { return reinterpret_cast<HMODULE>(&g_helperModule); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view LastComponent(std::string_view path) {
  // Either separator may come last: both C:\Games\x.dll and C:/Games/x.dll give x.dll. A path
  // without one is returned whole.
  std::size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string KeyOf(const GUID& guid) { return std::string(plat::shell::kGameExplorerKey) + "\\" + plat::shell::GuidText(guid); }

// Writes the values into the key (made when missing); S_OK or the Windows error as an HRESULT.
struct TextValue {
  // Not owned; the callers pass string literals, which outlive the call.
  const char* name;
  std::string text;
};

// A null scope means that no "Scope" value is written, as for tasks.
HRESULT Record(const std::string& key, std::initializer_list<TextValue> texts, const DWORD* scope) {
  HKEY opened = nullptr;
  LONG result = RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                nullptr, &opened, nullptr);
  if (result != ERROR_SUCCESS) return HRESULT_FROM_WIN32(result);
  for (const TextValue& value : texts) {
    // Stops at the first failure. Values written before it stay in the key, so a failed call can
    // leave a partial record.
    if (result != ERROR_SUCCESS) break;
    // The size counts the terminator, as REG_SZ data should: "abc" is stored as 4 bytes.
    result = RegSetValueExA(opened, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                            static_cast<DWORD>(value.text.size() + 1));
  }
  if (result == ERROR_SUCCESS && scope != nullptr)
    result = RegSetValueExA(opened, "Scope", 0, REG_DWORD, reinterpret_cast<const BYTE*>(scope), sizeof *scope);
  RegCloseKey(opened);
  // Success (0) becomes S_OK; error 5 would become 0x80070005.
  return HRESULT_FROM_WIN32(result);
}

// GIS_NOT_INSTALLED is refused along with unknown numbers.
bool KnownScope(int scope) { return scope == GIS_CURRENT_USER || scope == GIS_ALL_USERS; }

HRESULT GenerateGUID(GUID* guid) {
  if (guid == nullptr) return E_INVALIDARG;
  BYTE bytes[16];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from what it already has. The caller's GUID is written only once all 16 bytes are in, so a
  // failure leaves it untouched.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return HRESULT_FROM_WIN32(plat::ErrorFromErrno(errno, nullptr));
    }
    got += static_cast<std::size_t>(n);
  }
  // Replaces the top four bits: 0xAB becomes 0x4B, so the third group of the text begins with 4.
  bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  // Replaces the top two bits: 0xFF becomes 0xBF, so this byte lies between 0x80 and 0xBF.
  bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80);  // the standard variant
  // The first byte is the most significant, whatever the host's byte order: 12 34 56 78 prints as
  // 12345678 in GuidText.
  guid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return S_OK;
}

HRESULT AddToGameExplorerW(LPCWSTR definitionPath, LPCWSTR installFolder, int scope, GUID* guid) {
  if (definitionPath == nullptr || installFolder == nullptr || guid == nullptr || !KnownScope(scope))
    return E_INVALIDARG;
  // The text conversions and key building allocate; running out of memory is answered as an
  // HRESULT rather than thrown through the function pointer the caller holds.
  try {
    DWORD scopeValue = static_cast<DWORD>(scope);
    // The GUID is only read here. It names the key, so adding the same GUID again overwrites the
    // earlier values.
    return Record(KeyOf(*guid),
                  {{"DefinitionPath", plat::Utf16ToUtf8(definitionPath)}, {"InstallFolder", plat::Utf16ToUtf8(installFolder)}},
                  &scopeValue);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CreateTaskW(int scope, GUID* guid, int support, int index, LPCWSTR name, LPCWSTR path, LPCWSTR arguments) {
  if (guid == nullptr || name == nullptr || path == nullptr || !KnownScope(scope) || (support != 0 && support != 1) ||
      index < 0)
    return E_INVALIDARG;
  try {
    // Support 0 and index 3 give {GUID}\Tasks\0\3 below the games' key, so each pair of numbers
    // has its own key and reusing a pair replaces that task's values.
    std::string key = KeyOf(*guid) + "\\Tasks\\" + std::to_string(support) + "\\" + std::to_string(index);
    return Record(key,
                  {{"Name", plat::Utf16ToUtf8(name)},
                   {"Path", plat::Utf16ToUtf8(path)},
                   {"Arguments", arguments != nullptr ? plat::Utf16ToUtf8(arguments) : std::string()}},
                  nullptr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// GetProcAddress casts these functions to FARPROC, which hides their types, and callers cast back
// to the published ones. Calling through a different type is undefined, so a signature that drifts
// must fail to compile.
static_assert(std::is_same_v<decltype(&GenerateGUID), GenerateGUIDFn>);
static_assert(std::is_same_v<decltype(&AddToGameExplorerW), AddToGameExplorerWFn>);
static_assert(std::is_same_v<decltype(&CreateTaskW), CreateTaskWFn>);

}  // namespace

namespace plat::shell {

std::string GuidText(const GUID& guid) {
  // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminator.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

}  // namespace plat::shell

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName != nullptr && EqualsNoCase(LastComponent(fileName), kHelperName)) {
    // A path that cannot be mapped, a missing file and a directory of that name all fall through
    // to the one error below.
    std::optional<std::string> host = plat::HostPath(fileName);
    struct stat info {};
    if (host && ::stat(host->c_str(), &info) == 0 && S_ISREG(info.st_mode)) return HelperModule();
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module != HelperModule()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::string_view name = procName != nullptr ? procName : "";
  // Names are matched with their exact case, unlike the module's file name.
  if (name == "GenerateGUID") return reinterpret_cast<FARPROC>(&GenerateGUID);
  if (name == "AddToGameExplorerW") return reinterpret_cast<FARPROC>(&AddToGameExplorerW);
  if (name == "CreateTaskW") return reinterpret_cast<FARPROC>(&CreateTaskW);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  if (module != HelperModule()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // No load count is kept, so the handle still works with GetProcAddress after this.
  return TRUE;
}
