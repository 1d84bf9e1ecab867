// The Game Explorer helper, built in: no code is ever loaded. LoadLibraryA answers a pseudo-module
// for an existing file named "GameuxInstallHelper.dll"; its three functions record the game and
// its tasks in the registry store under HKEY_CURRENT_USER\Software\starter\GameExplorer\{GUID}.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/shell/com.h"

// void (*)() rather than INT_PTR (*)(): the one type that casts to any function type without a warning.
using FARPROC = void (*)();

#define GIS_NOT_INSTALLED 1
#define GIS_CURRENT_USER 2
#define GIS_ALL_USERS 3

// The helper's functions, as GetProcAddress hands them out (cast the FARPROC to these).
using GenerateGUIDFn = HRESULT (*)(GUID* guid);
using AddToGameExplorerWFn = HRESULT (*)(LPCWSTR definitionPath, LPCWSTR installFolder, int scope, GUID* guid);
using CreateTaskWFn = HRESULT (*)(int scope, GUID* guid, int support, int index, LPCWSTR name, LPCWSTR path,
                                  LPCWSTR arguments);

// The pseudo-module when the last component is "GameuxInstallHelper.dll" (ASCII case ignored) and
// that file exists; otherwise null with error 126.
HMODULE LoadLibraryA(LPCSTR fileName);
// "GenerateGUID", "AddToGameExplorerW", "CreateTaskW"; another name null with error 127, another
// module null with error 6.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

namespace plat::shell {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal: the name of the game's key.
std::string GuidText(const GUID& guid);
// The registry key below HKEY_CURRENT_USER that holds the games.
inline constexpr char kGameExplorerKey[] = "Software\\starter\\GameExplorer";

}  // namespace plat::shell
