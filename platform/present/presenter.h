// The presenter interface: what a person could see of each window, and the hooks through which the
// layer reports changes and takes input. The trace presenter and the GTK presenter implement it.
#pragma once

#include <poll.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/present/events.h"

namespace plat {

enum class ViewKind { Frame, Dialog, MessageBox, Browser, Button, Check, Radio, Group, Static, Icon, Edit, Progress, Other };

struct WindowView {  // what a person could see of one window
  HWND hwnd = nullptr, parent = nullptr, owner = nullptr;
  ViewKind kind = ViewKind::Other;
  std::string path;  // trace name: "main", "102", "main/102/131", a control's dialog path plus its id
  UINT templateId = 0;
  int controlId = 0;
  int staticIndex = -1;  // statics without id: their index among the dialog's children
  RECT rect{};           // screen pixels for top-level windows, parent-client pixels for children
  std::string text;      // shown text: passwords masked, captions of windows
  bool visible = false, enabled = false, minimised = false, bold = false;
  int checked = 0, rangeLo = 0, rangeHi = 100, pos = 0;
  UINT icon = 0, boxType = 0, stringId = 0;
  std::string caption;                  // message boxes: the caption; text holds the message
  std::vector<std::string> buttons;     // message boxes: button names in order
  std::vector<std::string> systemMenu;  // top-level windows with a system menu: item names
  std::string ownerPath;                // message boxes: the owner's trace path

  bool operator==(const WindowView& o) const;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // changed: views whose observable state changed since the last call, in creation order; gone:
  // paths of windows that stopped being effectively visible.
  virtual void Sync(std::span<const WindowView> changed, std::span<const std::string> gone) = 0;
  virtual void Ended(const WindowView& modal, int result, std::string_view by) = 0;  // "user", "script", "quit"
  virtual void Note(const plat::Event&) = 0;
  virtual void AddWaitFds(std::vector<pollfd>&) {}  // joined to the user-interface thread's wait
  virtual bool Input() = 0;  // when idle or its fds are ready; true when it did something
};

// The presenter of this process (null before one starts). Started by main or the test fixture.
Presenter* CurrentPresenter();
void SetPresenter(std::unique_ptr<Presenter> presenter);
std::unique_ptr<Presenter> TakePresenter();

}  // namespace plat
