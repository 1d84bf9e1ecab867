// Special folders (XDG conventions), the temporary folder, the module's path and the shell's
// item lists that carry them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/fs/fs_types.h"

namespace plat {

enum class Folder { Documents, Programs, Desktop, NetHood, ProgramFiles, Temp, Module };

// An item list holding a Windows-shaped path (freed with CoTaskMemFree or ILFree); the folder
// browser hands these out too. Null when memory runs out.
LPITEMIDLIST MakeItemList(std::string_view windowsPath);
// The path an item list holds; nothing for a null or foreign pointer.
std::optional<std::string> ItemListPath(LPCITEMIDLIST items);

}  // namespace plat

namespace plat::fs {

// The host path of a special folder as the environment gives it (or as replaced), nothing when
// it is unavailable. Returned whether or not the folder exists, except the temporary folder: it
// is made when missing and given only when it is private to the user (see private_folder.h).
std::optional<std::string> FolderHostPath(Folder folder);
// Replaces a folder (nothing: unavailable) until the next test reset.
void ReplaceFolder(Folder folder, std::optional<std::string> hostPath);

// $HOME, else the account's home folder, else "/".
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::string ConfigHome();

}  // namespace plat::fs

// The calls that give a special folder fail for one whose Windows-shaped name would translate to
// another host path.
HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* items);
// Fills a buffer of MAX_PATH bytes; FALSE (and "") when the path does not fit.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST items, LPSTR path);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
LPVOID CoTaskMemAlloc(SIZE_T bytes);
void CoTaskMemFree(LPVOID block);
void ILFree(LPITEMIDLIST items);

// The user's private temporary folder ending in '\': its length, or the size needed when the
// buffer is too small; 0 (error 3) when there is none, or its name does not translate back to it.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);
// The running program's path, cut to size - 1 bytes (then answering size with error 122).
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
