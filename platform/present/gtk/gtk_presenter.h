// The GTK 3 window presenter: a GtkWindow per top-level window of the model, a widget per control at
// its pixel rectangle, GTK's signals turned into the layer's input functions. GTK runs only on the
// user-interface thread, inside the layer's paint points and waits.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/present/gtk/main_context.h"
#include "platform/present/input.h"
#include "platform/present/paint_window.h"
#include "platform/present/presenter.h"
#include "platform/present/trace_presenter.h"

namespace plat::gtk {

class GtkPresenter : public Presenter {
 public:
  // Starts GTK on the calling (user-interface) thread. Null with the reason when there is no
  // display or GTK cannot open it. The layer's screen becomes the usable area of the monitor. The trace presenter, when given, also gets every change, and its
  // script runs beside the person's input until it has no steps left.
  static std::unique_ptr<GtkPresenter> Start(std::unique_ptr<TracePresenter> trace, std::string* error);
  ~GtkPresenter() override;

  void Sync(std::span<const WindowView> changed, std::span<const std::string> gone) override;
  void Ended(const WindowView& modal, int result, std::string_view by) override;
  void Note(const plat::Event& event) override;
  void AddWaitFds(std::vector<pollfd>& fds) override;
  bool Input() override;

  TracePresenter* Trace() { return trace_.get(); }
  // The widget that shows a window of the model: the GtkWindow of a top-level one, the client
  // layout of a child window, the control's widget; null when it is not shown.
  GtkWidget* WidgetOf(HWND hwnd) const;
  // The client layout of a window (top-level or child); null for controls.
  GtkWidget* ClientOf(HWND hwnd) const;

  // Signal handlers queue what the person did; it runs at the next paint point.
  struct Action {
    enum class What { Click, Type, Key, Close, Minimise, Restore, Browse } what;
    HWND hwnd = nullptr;
    std::string text;
    input::Key key = input::Key::Enter;
  };
  void Queue(Action action);
  bool Applying() const { return applying_; }
  struct Node;
  Node* NodeOf(HWND hwnd);

  struct Node {
    HWND hwnd = nullptr;
    WindowView view;
    GtkWidget* top = nullptr;       // top-level windows: the GtkWindow
    GtkWidget* layout = nullptr;    // windows: the client area
    GtkWidget* widget = nullptr;    // what stands in the parent's layout (controls, child windows)
    GtkWidget* sentinel = nullptr;  // radios: the hidden partner that is active while it is not
    GdkPixbuf* image = nullptr;     // icons
    UINT boxSymbol = 0;             // the message box's icon static: the box type
    UINT windowIcon = 0;            // top-level windows: the resource icon shown
    DrawList paint;                 // windows: what the layer paints
  };

 private:
  explicit GtkPresenter(std::unique_ptr<TracePresenter> trace);

  bool IsWindowNode(const WindowView& v) const;
  void Apply(const WindowView& v);
  void ApplyWindow(Node& node, const WindowView& v);
  void ApplyTopLevel(Node& node, const WindowView& v);
  void ApplyControl(Node& node, const WindowView& v);
  void ApplyBoxChildren(HWND box);
  void Repaint(Node& node);
  void SweepDestroyed();
  void Forget(HWND hwnd);
  void Hide(const std::string& path);
  void FollowFocus();
  bool RunActions();
  void ReapplyFromModel();

  std::unique_ptr<TracePresenter> trace_;
  MainContextBridge context_;
  std::map<HWND, std::unique_ptr<Node>> nodes_;
  std::deque<Action> actions_;
  bool applying_ = false;
  HWND focus_ = nullptr;
  POINT screenOrigin_{0, 0};  // where the layer's screen lies on the desktop
  std::mutex foregroundLock_;
  std::vector<std::string> foreground_;  // windows to bring to the front (any thread notes them)
};

}  // namespace plat::gtk
