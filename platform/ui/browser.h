// The shell's folder browser: a layer-built modal window that shows one selected folder; input
// picks an existing folder or cancels.
#pragma once

#include <optional>
#include <string>

#include "platform/base/types.h"
#include "platform/fs/fs_types.h"

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT message, LPARAM parameter, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH bytes: receives the chosen folder's last component
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOA* LPBROWSEINFOA;

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;

// Callback messages, and the message the callback may send back.
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SETSELECTIONA = 0x0466;  // wParam TRUE: lParam is a path text, else an item list

// Modal (owner as for every modal loop); the chosen folder as an item list, null for cancel.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);

namespace plat::ui {

// Control ids inside the browser: the selection field beside the usual OK and Cancel.
inline constexpr int kBrowserSelectionId = 100;

// The open folder browser (null when none).
HWND OpenBrowser();
// Answers it: a folder that exists is chosen (OK), nothing cancels; an error text when the folder
// does not exist or the browser cannot take input.
std::optional<std::string> AnswerBrowser(const std::optional<std::string>& folder);

struct Window;
// The browser's own messages; false leaves the message to the dialog behaviour.
bool BrowserProc(Window& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

}  // namespace plat::ui
