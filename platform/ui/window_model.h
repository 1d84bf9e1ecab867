// The headless window model: every window of the process, the focus and the active window, the
// registered classes. User-interface thread only, except the live-handle set that PostMessage and
// IsWindow consult from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/types.h"
#include "platform/present/presenter.h"
#include "platform/ui/wndclass.h"

class CWnd;

namespace plat::ui {

// The built-in behaviour a window gets from its class.
enum class Builtin { None, Dialog, Button, Static, Edit, Progress, MessageBox, Browser };

struct Window {
  HWND hwnd = nullptr;
  std::string className;
  Builtin builtin = Builtin::None;
  WNDPROC superProc = nullptr;  // a class procedure other than the framework's, called as default
  DWORD style = 0, exStyle = 0;
  int id = 0;
  HWND parent = nullptr, owner = nullptr;
  RECT rect{};  // screen pixels for top-level windows, parent-client pixels for children
  std::string text;
  HFONT font = nullptr;
  HICON bigIcon = nullptr, smallIcon = nullptr, staticIcon = nullptr;
  HMENU menu = nullptr, systemMenu = nullptr;
  CWnd* object = nullptr;  // the bound C++ object, if any
  std::vector<HWND> children;  // creation order

  // Control state.
  int checked = 0;
  int rangeLo = 0, rangeHi = 100, pos = 0;
  int textLimit = 0;

  // Dialogs and message boxes.
  UINT templateId = 0;
  int defId = 0;  // set by DM_SETDEFID
  bool modal = false, modalEnded = false;
  int modalResult = 0;
  std::string endedBy;
  UINT boxType = 0, stringId = 0;
  std::string caption;  // message boxes
  std::vector<int> buttons;

  HWND restoreFocus = nullptr;  // modal windows: the focus before they opened
  HFONT ownedFont = nullptr;    // dialogs: the template's font, deleted with the window
  bool endedReported = false;   // modal windows whose end the presenter was told

  std::uint64_t activeStamp = 0;  // for GetLastActivePopup
  bool destroying = false;

  // Presentation bookkeeping: the state the presenter last saw.
  std::optional<WindowView> reported;
};

struct Model {
  std::map<std::uintptr_t, std::unique_ptr<Window>> windows;  // ordered by handle = creation order
  HWND focus = nullptr;
  HWND active = nullptr;
  std::uint64_t activeCounter = 0;
  std::thread::id uiThread{};
  bool uiThreadSet = false;
};

Model& TheModel();

// The calling thread becomes the user-interface thread.
void BecomeUiThread();
bool OnUiThread();

// A fatal layer error: a line on standard error, the trace's exit line, status 4.
[[noreturn]] void Fatal(const std::string& what);

// The window of a handle for a window call: null (error 1400) for a null, destroyed or foreign
// handle; a live window asked from another thread is fatal.
Window* Find(HWND hwnd);
// The same without setting the last error or checking the thread (the layer's own bookkeeping).
Window* Peek(HWND hwnd);

// Any thread.
bool IsLive(HWND hwnd);

HWND NewHandle();
Window& AddWindow(std::unique_ptr<Window> window);
void RemoveWindow(HWND hwnd);

// Relations.
Window* TopLevelOf(Window& w);
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);
bool EffectivelyVisible(const Window& w);
bool EffectivelyEnabled(const Window& w);  // itself and every ancestor enabled
bool IsTopLevel(const Window& w);
inline bool IsChildStyle(DWORD style) { return (style & 0x40000000u) != 0; }

// The main window of the application object (null without one).
HWND MainWindow();

// Calls the window's procedure: the bound object, the class procedure or the built-in behaviour.
LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// The built-in behaviour of the window's class.
LRESULT DefaultProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace plat::ui
