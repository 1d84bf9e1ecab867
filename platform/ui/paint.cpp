/*
 * Turns the window model into views for the presenter and sends it just the differences.
 * PaintPoint walks all windows, builds a view of each one that counts as shown, compares it with
 * the copy kept in the window's reported field, and passes the changed views and the vanished
 * paths to Sync. It then asks for input if the caller allows it. Paths are joined from the names
 * of a window and its parents.
 */
#include "platform/ui/paint.h"

#include <algorithm>

#include "platform/gdi/objects.h"
#include "platform/instance/foreign.h"
#include "platform/ui/controls_impl.h"
#include "platform/ui/dialog_impl.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_calls.h"

namespace plat::ui {
namespace {

// True while views are collected and synced. A paint point reached from inside that work returns
// at once and does not start a second pass over the same state.
bool g_inSync = false;

// The first match wins, so the main window is "main" even when it comes from a template. Below the
// top level a template id goes before the control id, and the class name is the last resort.
std::string NameOf(const Window& w) {
  if (IsTopLevel(w)) {
    if (w.hwnd == MainWindow()) return "main";
    if (w.builtin == Builtin::MessageBox) return "msgbox";
    if (w.builtin == Builtin::Browser) return "browse";
    if (w.templateId != 0) return std::to_string(w.templateId);
    return w.className;
  }
  if (w.templateId != 0) return std::to_string(w.templateId);
  if (IsControl(w)) return std::to_string(w.id);
  return w.className;
}

ViewKind KindOf(const Window& w) {
  switch (w.builtin) {
    case Builtin::Button:
      switch (ButtonType(w)) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return ViewKind::Check;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return ViewKind::Radio;
        case BS_GROUPBOX: return ViewKind::Group;
        default: return ViewKind::Button;
      }
    case Builtin::Static: return (w.style & SS_TYPEMASK) == SS_ICON ? ViewKind::Icon : ViewKind::Static;
    case Builtin::Edit: return ViewKind::Edit;
    case Builtin::Progress: return ViewKind::Progress;
    case Builtin::Dialog: return ViewKind::Dialog;
    case Builtin::MessageBox: return ViewKind::MessageBox;
    case Builtin::Browser: return ViewKind::Browser;
    case Builtin::None: return IsTopLevel(w) ? ViewKind::Frame : ViewKind::Other;
  }
  return ViewKind::Other;
}

// Writes one star per character, not per byte, by skipping UTF-8 continuation bytes (10xxxxxx):
// "aé" is three bytes but gives "**".
std::string Masked(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) out += '*';
  return out;
}

const char* ButtonName(int id) {
  switch (id) {
    case IDOK: return "ok";
    case IDCANCEL: return "cancel";
    case IDABORT: return "abort";
    case IDRETRY: return "retry";
    case IDIGNORE: return "ignore";
    case IDYES: return "yes";
    case IDNO: return "no";
    default: return "?";
  }
}

}  // namespace

bool IsControl(const Window& w) {
  return !IsTopLevel(w) && (w.builtin == Builtin::Button || w.builtin == Builtin::Static ||
                            w.builtin == Builtin::Edit || w.builtin == Builtin::Progress);
}

// Climbs to the top-level window, so a child made from template 130 inside the main window is
// "main/130". If the parent is gone, the path starts at the window itself.
std::string PathOf(const Window& w) {
  if (IsTopLevel(w)) return NameOf(w);
  Window* parent = Peek(w.parent);
  if (parent == nullptr) return NameOf(w);
  return PathOf(*parent) + "/" + NameOf(w);
}

WindowView ViewOf(const Window& w) {
  WindowView v;
  v.hwnd = w.hwnd;
  v.parent = IsTopLevel(w) ? nullptr : w.parent;
  v.owner = w.owner;
  v.kind = KindOf(w);
  v.templateId = w.templateId;
  v.controlId = w.id;
  Window* parent = Peek(w.parent);
  if (IsControl(w)) {
    // A control is reported by its parent's path plus controlId, while other windows carry their
    // own name in the path.
    v.path = parent == nullptr ? "" : PathOf(*parent);
    // Several children can share the id -1, as the message box's icon does, so the position among
    // all the parent's children tells them apart.
    if (w.id == -1 && parent != nullptr) {
      auto it = std::find(parent->children.begin(), parent->children.end(), w.hwnd);
      v.staticIndex = static_cast<int>(it - parent->children.begin());
    }
  } else {
    v.path = PathOf(w);
  }
  v.rect = IsTopLevel(w) ? w.rect : w.rect;
  // A password field's text leaves the model only as stars, though their number still shows its
  // length.
  v.text = (w.builtin == Builtin::Edit && (w.style & ES_PASSWORD) != 0) ? Masked(w.text) : w.text;
  v.visible = (w.style & WS_VISIBLE) != 0;
  v.enabled = (w.style & WS_DISABLED) == 0;
  v.minimised = (w.style & WS_MINIMIZE) != 0;
  v.bold = plat::gdi::FontIsBold(w.font);
  v.checked = w.checked;
  v.rangeLo = w.rangeLo;
  v.rangeHi = w.rangeHi;
  v.pos = w.pos;
  v.icon = IconResourceId(w.staticIcon);
  if (w.builtin == Builtin::MessageBox) {
    v.boxType = w.boxType;
    v.stringId = w.stringId;
    v.caption = w.caption;
    for (int id : w.buttons) v.buttons.push_back(ButtonName(id));
    if (Window* o = Peek(w.owner)) v.ownerPath = PathOf(*o);
  }
  if (IsTopLevel(w) && w.builtin != Builtin::MessageBox) v.systemMenu = SystemMenuNames(w);
  return v;
}

bool PaintPoint(bool withInput) {
  // Runs before the early return, so windows are published even without a presenter or during a
  // sync.
  plat::instance::PublishWindows();
  Presenter* p = CurrentPresenter();
  if (p == nullptr || g_inSync) return false;
  g_inSync = true;
  std::vector<WindowView> changed;
  std::vector<std::string> gone = TakeDestroyedPaths();
  for (auto& [key, wp] : TheModel().windows) {
    Window& w = *wp;
    if (w.destroying) continue;
    Window* parent = Peek(w.parent);
    // A message box's line holds its texts and buttons; the browser's controls are reported as any.
    if (parent != nullptr && !IsTopLevel(w) && parent->builtin == Builtin::MessageBox) continue;
    if (IsControl(w)) {
      if (parent == nullptr || !EffectivelyVisible(*parent)) {
        // Forgetting the last view makes the control count as new, so it is reported in full when
        // its parent is shown again.
        w.reported.reset();
        continue;
      }
      WindowView v = ViewOf(w);
      // A hidden control that was never reported stays silent. One reported before goes on to the
      // comparison, so its hiding is sent once as a view with visible false.
      if (!v.visible && !w.reported) continue;
      if (!w.reported || !(*w.reported == v)) {
        changed.push_back(v);
        w.reported = v;
      }
      continue;
    }
    if (!EffectivelyVisible(w)) {
      // Hidden with its parent: the parent's line says it.
      bool withParent = !IsTopLevel(w) && parent != nullptr && !EffectivelyVisible(*parent);
      // Unlike a control, a window that gets hidden is reported as gone, under the path it was
      // last reported with, since its present path may differ.
      if (w.reported && !withParent) gone.push_back(w.reported->path);
      w.reported.reset();
      continue;
    }
    WindowView v = ViewOf(w);
    if (!w.reported || !(*w.reported == v)) {
      changed.push_back(v);
      w.reported = v;
    }
  }
  if (!changed.empty() || !gone.empty()) p->Sync(changed, gone);
  // Released before Input, because handling input can run code that reaches a paint point of its
  // own, and that one must be able to sync.
  g_inSync = false;
  if (!withInput) return false;
  // True means input was brought, which tells the message loops to look at the queue again before
  // they wait or stop.
  return p->Input();
}

}  // namespace plat::ui
