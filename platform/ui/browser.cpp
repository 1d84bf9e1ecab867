/*
 * Shows a modal folder chooser made of a title, a read-only path field and two buttons, and
 * returns the chosen folder as an item list. SHBrowseForFolderA builds the window, lets the
 * caller's callback set a starting folder, and then stays in the modal loop until EndDialog is
 * called. The path changes through Select, reached from window messages in BrowserProc or from
 * AnswerBrowser, which answers the open browser directly. It is kept in a map keyed by window
 * handle, because it is read only after the loop has ended. The entry must therefore survive the
 * window and be erased by SHBrowseForFolderA.
 */
#include "platform/ui/browser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/fs/special_folders.h"
#include "platform/present/input.h"
#include "platform/ui/constants.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/window_calls.h"
#include "platform/ui/window_model.h"

namespace plat::ui {
namespace {

// Another flag bit makes SHBrowseForFolderA stop with Fatal rather than be ignored.
constexpr UINT kSupportedFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN;
constexpr int kMargin = 12;
constexpr int kMinClientWidth = 320;
constexpr int kFieldHeight = 21;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr const char* kCaption = "フォルダーの参照";

// The selection of each open browser; it outlives the window until SHBrowseForFolderA reads it.
std::map<HWND, std::string>& Selections() {
  static std::map<HWND, std::string> selections;
  return selections;
}

bool IsExistingFolder(const std::string& path) {
  // A path without a host equivalent counts as not existing. stat follows symbolic links, so a
  // link to a folder is accepted.
  std::optional<std::string> host = plat::HostPath(path.c_str());
  struct stat st {};
  return host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// As the shell hands paths back: backslashes, no trailing separator except on a root.
std::string Canonical(std::string path) {
  // Slashes are turned first so that the trimming sees one kind of separator: "C:/Data//" becomes
  // "C:\Data", while "C:/" keeps its separator as "C:\".
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':')) path.pop_back();
  // A bare drive gets its backslash, so "C:" and "C:\" end up as the same root.
  if (path.size() == 2 && path[1] == ':') path += '\\';
  return path;
}

// The last component, as the display-name buffer receives it; a root gives its drive ("C:").
std::string LastComponent(const std::string& canonical) {
  std::string trimmed = canonical;
  // Makes "C:\" into "C:", which has no backslash left and is returned whole; "C:\Data" gives
  // "Data".
  if (trimmed.size() > 1 && trimmed.back() == '\\') trimmed.pop_back();
  std::size_t slash = trimmed.rfind('\\');
  return slash == std::string::npos || slash + 1 == trimmed.size() ? trimmed : trimmed.substr(slash + 1);
}

// Keeps the map, the field and the OK button in step. A path that does not exist is still stored
// and shown, but OK is disabled for it.
void Select(Window& browser, const std::string& path) {
  Selections()[browser.hwnd] = path;
  HWND field = ::GetDlgItem(browser.hwnd, kBrowserSelectionId);
  ::SetWindowTextA(field, path.c_str());
  ::EnableWindow(::GetDlgItem(browser.hwnd, IDOK), IsExistingFolder(path) ? TRUE : FALSE);
}

Window* AddChild(HWND parent, const char* cls, Builtin builtin, DWORD style, int id, const char* text, RECT r) {
  CREATESTRUCT cs{};
  cs.lpszClass = cls;
  cs.style = static_cast<LONG>(style | WS_CHILD | WS_VISIBLE);
  cs.lpszName = text;
  cs.x = r.left;
  cs.y = r.top;
  cs.cx = r.right - r.left;
  cs.cy = r.bottom - r.top;
  cs.hwndParent = parent;
  // For a child window the menu member carries the control id, which GetDlgItem later looks up.
  cs.hMenu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(id));
  Window* w = MakeWindow(nullptr, cs, builtin);
  if (w != nullptr) w->style |= WS_VISIBLE;
  return w;
}

// The window with its title, selection field and buttons; null when it cannot be made.
HWND MakeBrowser(HWND owner, const char* title) {
  // Counts line feeds plus one, so a title without any still gets one line.
  int titleLines = 1 + static_cast<int>(std::count(title, title + std::strlen(title), '\n'));
  int clientWidth = std::max(kMinClientWidth, TextWidth(title) + 2 * kMargin);
  int fieldTop = kMargin + titleLines * kLineHeight + kMargin;
  int buttonTop = fieldTop + kFieldHeight + kMargin;
  // The rows are stacked from the top, with a margin around each. With a one-line title the height
  // is 92 plus kLineHeight.
  int clientHeight = buttonTop + kButtonHeight + kMargin;

  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  Frame f = FrameFor(style, 0, false, true);
  // The layout is in client coordinates, so the frame is added on all sides to get the window
  // size.
  int width = clientWidth + f.left + f.right, height = clientHeight + f.top + f.bottom;
  RECT area{0, 0, ScreenSize().cx, ScreenSize().cy};
  // Centres on the owner if there is one, else on the screen. An area from 100 to 900 and a width
  // of 400 give x = 100 + (800 - 400) / 2 = 300.
  if (Window* o = Peek(owner)) area = ScreenRect(*o);
  CREATESTRUCT cs{};
  cs.lpszClass = "#32770";
  cs.lpszName = kCaption;
  cs.style = static_cast<LONG>(style);
  cs.x = area.left + ((area.right - area.left) - width) / 2;
  cs.y = area.top + ((area.bottom - area.top) - height) / 2;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = owner;
  // Read before the window is made, so that it names the window that had the focus until then.
  HWND focusBefore = TheModel().focus;
  Window* browser = MakeWindow(nullptr, cs, Builtin::Browser);
  if (browser == nullptr) return nullptr;
  HWND hwnd = browser->hwnd;
  browser->modal = true;
  browser->restoreFocus = focusBefore;

  // The buttons are placed from the right edge. At the minimum width of 320, right is 308, Cancel
  // spans 233 to 308 and OK 152 to 227.
  int right = clientWidth - kMargin;
  bool made =
      AddChild(hwnd, "Static", Builtin::Static, SS_LEFT, -1, title,
               RECT{kMargin, kMargin, kMargin + TextWidth(title), kMargin + titleLines * kLineHeight}) != nullptr &&
      AddChild(hwnd, "Edit", Builtin::Edit, ES_READONLY | ES_AUTOHSCROLL, kBrowserSelectionId, "",
               RECT{kMargin, fieldTop, right, fieldTop + kFieldHeight}) != nullptr &&
      AddChild(hwnd, "Button", Builtin::Button, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, "OK",
               RECT{right - 2 * kButtonWidth - kButtonGap, buttonTop, right - kButtonWidth - kButtonGap,
                    buttonTop + kButtonHeight}) != nullptr &&
      AddChild(hwnd, "Button", Builtin::Button, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, "キャンセル",
               RECT{right - kButtonWidth, buttonTop, right, buttonTop + kButtonHeight}) != nullptr;
  // The chain above stops at the first control that fails; the half-built window is then
  // destroyed, so the caller sees either a complete browser or null.
  if (!made) {
    ::DestroyWindow(hwnd);
    return nullptr;
  }
  // Sets the map entry, field and OK button together before the callback or a message can reach
  // them.
  Select(*Peek(hwnd), "");
  return hwnd;
}

}  // namespace

HWND OpenBrowser() {
  HWND open = nullptr;
  // Browsers already ended or being destroyed are passed over. If several are open, the last in
  // the order of the model's map is taken.
  for (auto& [key, w] : TheModel().windows)
    if (w->builtin == Builtin::Browser && w->modal && !w->modalEnded && !w->destroying) open = w->hwnd;
  return open;
}

// Success is the empty optional; a text is the reason for refusal. Calling it without a folder
// cancels the browser.
std::optional<std::string> AnswerBrowser(const std::optional<std::string>& folder) {
  HWND browser = OpenBrowser();
  if (browser == nullptr) return "no folder browser is open";
  if (auto why = plat::input::CheckUsable(browser)) return why;
  if (!folder) {
    ::EndDialog(browser, IDCANCEL);
    return std::nullopt;
  }
  std::string path = Canonical(*folder);
  // Checked before Select, so a refused folder leaves the current selection and the open browser
  // as they were.
  if (!IsExistingFolder(path)) return "no such folder";
  Select(*Peek(browser), path);
  ::EndDialog(browser, IDOK);
  return std::nullopt;
}

// True means the message was handled and *result set; false leaves both the message and *result to
// the caller.
bool BrowserProc(Window& w, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  switch (msg) {
    case BFFM_SETSELECTIONA: {
      std::optional<std::string> path;
      // wp tells what lp points to: a path string when nonzero, an item list when zero. A null
      // string or a list that yields no path leaves the selection unchanged.
      if (wp != 0) {
        if (lp != 0) path = reinterpret_cast<const char*>(lp);
      } else {
        path = plat::ItemListPath(reinterpret_cast<LPCITEMIDLIST>(lp));
      }
      if (path) Select(w, *path);
      *result = 0;
      return true;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        const std::string& selection = Selections()[w.hwnd];
        // Tested again here because the folder may have gone since Select enabled the button. If
        // so, the browser stays open.
        if (IsExistingFolder(selection)) {
          // The callback may have set the path in another spelling; storing the canonical one
          // gives SHBrowseForFolderA the same form that AnswerBrowser stores.
          Select(w, Canonical(selection));
          ::EndDialog(w.hwnd, IDOK);
        }
      } else if (LOWORD(wp) == IDCANCEL) {
        ::EndDialog(w.hwnd, IDCANCEL);
      }
      *result = 0;
      return true;
    case WM_CLOSE:
      ::EndDialog(w.hwnd, IDCANCEL);
      *result = 0;
      return true;
    default: return false;
  }
}

}  // namespace plat::ui

using namespace plat::ui;

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((info->ulFlags & ~kSupportedFlags) != 0)
    Fatal("SHBrowseForFolderA flags " + std::to_string(info->ulFlags) + " are not supported");
  if (info->pidlRoot != nullptr) Fatal("SHBrowseForFolderA with a root is not supported");

  HWND owner = ModalOwner(info->hwndOwner);
  // Remembers whether this call disabled the owner. An owner that was already disabled must not be
  // enabled by the failure path or handed to RunModal.
  bool disabled = false;
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    disabled = true;
  }
  HWND hwnd = MakeBrowser(owner, info->lpszTitle == nullptr ? "" : info->lpszTitle);
  if (hwnd == nullptr) {
    if (disabled) ::EnableWindow(owner, TRUE);
    return nullptr;
  }
  ::ShowWindow(hwnd, SW_SHOW);
  // Called once the controls exist but before the loop, so the callback can already send
  // BFFM_SETSELECTIONA to choose the starting folder. Its return value is not used.
  if (info->lpfn != nullptr) info->lpfn(hwnd, BFFM_INITIALIZED, 0, info->lParam);
  int result = RunModal(hwnd, disabled ? owner : nullptr, IDCANCEL);

  // Copied and erased before the result is looked at, so a cancelled browser leaves no entry for a
  // later window with the same handle.
  std::string chosen = Selections()[hwnd];
  Selections().erase(hwnd);
  if (result != IDOK) return nullptr;
  if (info->pszDisplayName != nullptr) {
    std::string name = LastComponent(chosen);
    // Longer names are cut to leave room for the final null. The caller's buffer must hold
    // MAX_PATH bytes, as no size is passed.
    std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, name.data(), n);
    info->pszDisplayName[n] = '\0';
  }
  return plat::MakeItemList(chosen);
}
