/*
 * Shows the window model in GTK and carries the person's input back to it. Sync brings one node
 * per window handle up to date from the changed views, repaints the affected windows and follows
 * the focus. In the other direction, signal handlers queue actions; Input lets GTK dispatch its
 * events, runs the queued actions on the model and puts back the widget states the model did not
 * accept. The applying flag separates the two directions. A wrapped trace presenter, if present,
 * is told of syncs, ended modals and events first, and its script can act beside the person.
 */
#include "platform/present/gtk/gtk_presenter.h"

#include <cstdlib>
#include <set>

#include "platform/gdi/colors.h"
#include "platform/present/gtk/controls.h"
#include "platform/present/gtk/painting.h"
#include "platform/present/gtk/pixel_layout.h"
#include "platform/present/script.h"
#include "platform/res/resources.h"
#include "platform/ui/constants.h"
#include "platform/ui/geometry.h"
#include "platform/ui/menus.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_calls.h"

namespace plat::gtk {
namespace {

using Action = GtkPresenter::Action;
using Node = GtkPresenter::Node;

GtkPresenter* PresenterOf(gpointer data) { return static_cast<GtkPresenter*>(data); }

// The windows that may receive Enter and Escape; a frame is not one of them.
bool IsDialogLike(const ui::Window& w) {
  return w.builtin == ui::Builtin::Dialog || w.builtin == ui::Builtin::MessageBox || w.builtin == ui::Builtin::Browser;
}

// Enter and Escape go to the innermost dialog around the widget that has GTK's focus.
HWND DialogAround(HWND hwnd) {
  // Climbs from the window itself through its parents and stops after the top-level one, so the
  // keys never reach a dialog beyond it. Without a dialog on the way the result is null.
  for (ui::Window* w = ui::Peek(hwnd); w != nullptr; w = ui::IsTopLevel(*w) ? nullptr : ui::Peek(w->parent))
    if (IsDialogLike(*w)) return w->hwnd;
  return nullptr;
}

gboolean OnDelete(GtkWidget* window, GdkEvent*, gpointer data) {
  // The caption's close button is the layer's; GTK never destroys the window itself.
  PresenterOf(data)->Queue({Action::What::Close, HwndOf(window), {}, {}});
  return TRUE;
}

// Connected to the top-level window, so it sees the key before the focused widget does. FALSE
// passes the key on to that widget, TRUE ends its handling here.
gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                     event->keyval == GDK_KEY_ISO_Enter;
  const bool escape = event->keyval == GDK_KEY_Escape;
  // Combinations with Control or Alt are left to GTK.
  if ((!enter && !escape) || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // A focused button takes Enter itself, as a click.
  if (enter && focus != nullptr && GTK_IS_BUTTON(focus)) return FALSE;
  // The focus may be nowhere or on a widget of GTK's own that carries no handle; the search then
  // starts at the window.
  HWND dialog = DialogAround(focus != nullptr && HwndOf(focus) != nullptr ? HwndOf(focus) : HwndOf(window));
  PresenterOf(data)->Queue({Action::What::Key, dialog, {}, enter ? input::Key::Enter : input::Key::Escape});
  return TRUE;
}

// Reports minimising and restoring done through the window manager. State changes of other kinds
// are ignored.
gboolean OnWindowState(GtkWidget* window, GdkEventWindowState* event, gpointer data) {
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0) return FALSE;
  ui::Window* w = ui::Peek(HwndOf(window));
  if (w == nullptr) return FALSE;
  const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  const bool minimised = (w->style & WS_MINIMIZE) != 0;
  // The event may arrive after Sync has ended, so the applying flag cannot tell whose change it
  // was. Comparing with the model can: when the model itself minimised the window, both sides
  // already agree and nothing is queued.
  if (iconified != minimised)
    PresenterOf(data)->Queue({iconified ? Action::What::Minimise : Action::What::Restore, w->hwnd, {}, {}});
  return FALSE;
}

// A window's client area: the dialog face of top-level windows, then what the layer paints.
gboolean OnDrawWindow(GtkWidget* layout, cairo_t* cr, gpointer data) {
  GtkPresenter* p = PresenterOf(data);
  Node* node = p->NodeOf(HwndOf(layout));
  if (node == nullptr) return FALSE;
  // Child windows get no fill here, so what lies beneath them shows wherever the layer paints no
  // background.
  if (node->top != nullptr) {
    SetColor(cr, GetSysColor(COLOR_BTNFACE));
    cairo_paint(cr);
  }
  DrawBackground(cr, node->paint);
  // The brush areas behind statics are filled here, under the labels. The control's rectangle can
  // be used as it is, because ApplyControl places the widget in this same layout by the same
  // coordinates.
  for (const StaticPaint& s : node->paint.statics) {
    Node* control = p->NodeOf(s.control);
    if (s.transparent || !s.brushColor || control == nullptr || !control->view.visible) continue;
    const RECT& r = control->view.rect;
    SetColor(cr, *s.brushColor);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
  }
  // FALSE lets GTK go on with the layout's normal drawing, on top of what was painted here.
  return FALSE;
}

// The usable part of the monitor a new window appears on: the primary one, else the first.
std::optional<GdkRectangle> MonitorArea() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return area;
}

// The layout carries the same handle as its window, which is how the draw handler finds the node.
GtkWidget* NewClientLayout(GtkPresenter* presenter, HWND hwnd, SIZE client) {
  GtkWidget* layout = NewPixelLayout(client.cx, client.cy);
  Tag(layout, hwnd);
  g_signal_connect(layout, "draw", G_CALLBACK(OnDrawWindow), presenter);
  return layout;
}

}  // namespace

// Returns null when no display can be used, with the reason in error if the caller passed one.
std::unique_ptr<GtkPresenter> GtkPresenter::Start(std::unique_ptr<TracePresenter> trace, std::string* error) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    if (error != nullptr) *error = "the GTK presenter needs a display, and DISPLAY is not set";
    return nullptr;
  }
  // GTK and the style sheet are set up once for the process. A failed attempt leaves this false,
  // so a later call tries again.
  static bool started = false;
  if (!started) {
    // The layer's texts and number formats stay those of the C locale.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
      if (error != nullptr) *error = std::string("GTK cannot open the display ") + display;
      return nullptr;
    }
    // Comes after GTK's start, because the sheet's font size is measured with GTK's font context.
    InstallStyle();
    started = true;
  }
  auto presenter = std::unique_ptr<GtkPresenter>(new GtkPresenter(std::move(trace)));
  // The layer's screen becomes the person's monitor, so that windows centred by the layer are
  // centred there; the monitor's place on the desktop is added when a window is placed.
  if (std::optional<GdkRectangle> area = MonitorArea()) {
    plat::ui::SetScreenSize(area->width, area->height);
    presenter->screenOrigin_ = POINT{area->x, area->y};
  }
  return presenter;
}

GtkPresenter::GtkPresenter(std::unique_ptr<TracePresenter> trace) : trace_(std::move(trace)) {}

GtkPresenter::~GtkPresenter() {
  // The handles are copied first, as Forget erases entries from the map being walked.
  std::vector<HWND> all;
  for (auto& [hwnd, node] : nodes_) all.push_back(hwnd);
  for (HWND hwnd : all) Forget(hwnd);
  // Gives GTK a last turn after the widgets have been destroyed.
  context_.Dispatch();
}

GtkPresenter::Node* GtkPresenter::NodeOf(HWND hwnd) {
  auto it = nodes_.find(hwnd);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// For a top-level window this is the GTK window; for child windows and controls, the widget inside
// the parent's layout.
GtkWidget* GtkPresenter::WidgetOf(HWND hwnd) const {
  auto it = nodes_.find(hwnd);
  if (it == nodes_.end()) return nullptr;
  return it->second->top != nullptr ? it->second->top : it->second->widget;
}

GtkWidget* GtkPresenter::ClientOf(HWND hwnd) const {
  auto it = nodes_.find(hwnd);
  return it == nodes_.end() ? nullptr : it->second->layout;
}

bool GtkPresenter::IsWindowNode(const WindowView& v) const {
  // These kinds have a client layout of their own and are painted by the layer; the rest are
  // controls shown by a single widget.
  switch (v.kind) {
    case ViewKind::Frame:
    case ViewKind::Dialog:
    case ViewKind::MessageBox:
    case ViewKind::Browser:
    case ViewKind::Other: return true;
    default: return false;
  }
}

// The action is just stored: the model is called from RunActions, after GTK's dispatch has
// returned, and not from inside a signal.
void GtkPresenter::Queue(Action action) { actions_.push_back(std::move(action)); }

void GtkPresenter::Sync(std::span<const WindowView> changed, std::span<const std::string> gone) {
  if (trace_ != nullptr) trace_->Sync(changed, gone);
  // From here to the reset below, signals caused by our own changes to widgets are not taken for
  // input.
  applying_ = true;
  // Nodes of destroyed windows go first, so the later steps meet only nodes that still have a
  // window.
  SweepDestroyed();
  for (const std::string& path : gone) Hide(path);
  // A set, so that a window with several changed statics is repainted once.
  std::set<HWND> repaint;
  for (const WindowView& v : changed) {
    Apply(v);
    if (IsWindowNode(v)) repaint.insert(v.hwnd);
    // A static's colours come from painting its parent, so a changed static repaints the parent.
    if (v.kind == ViewKind::Static && v.parent != nullptr) repaint.insert(v.parent);
    // Follows Apply of the box, whose layout the children need as their parent.
    if (v.kind == ViewKind::MessageBox) ApplyBoxChildren(v.hwnd);
  }
  // Waits until all views are applied, as painting sets colours on label widgets that must exist
  // by then.
  for (HWND hwnd : repaint)
    if (Node* node = NodeOf(hwnd); node != nullptr && node->layout != nullptr) Repaint(*node);
  FollowFocus();
  applying_ = false;
  std::vector<std::string> front;
  {
    std::lock_guard guard(foregroundLock_);
    // The requests are taken out under the lock and carried out after it is released, so a thread
    // calling Note does not wait for GTK.
    front.swap(foreground_);
  }
  // A request whose path matches no top-level node is dropped.
  for (const std::string& path : front)
    for (auto& [hwnd, node] : nodes_)
      if (node->top != nullptr && node->view.path == path) gtk_window_present(GTK_WINDOW(node->top));
}

void GtkPresenter::Apply(const WindowView& v) {
  ui::Window* w = ui::Peek(v.hwnd);
  // The window may have been destroyed since the view was taken.
  if (w == nullptr) return;
  Node* node = NodeOf(v.hwnd);
  if (node == nullptr) {
    auto fresh = std::make_unique<Node>();
    fresh->hwnd = v.hwnd;
    node = fresh.get();
    nodes_[v.hwnd] = std::move(fresh);
  }
  if (IsWindowNode(v) && v.parent == nullptr) {
    ApplyTopLevel(*node, v);
  } else if (IsWindowNode(v)) {
    ApplyWindow(*node, v);
  } else {
    ApplyControl(*node, v);
  }
  // Stored last, because ApplyTopLevel compares the new view with the previous one to see a move
  // or a restore.
  node->view = v;
}

void GtkPresenter::ApplyTopLevel(Node& node, const WindowView& v) {
  ui::Window& w = *ui::Peek(v.hwnd);
  SIZE client = ui::ClientSize(w);
  const bool fresh = node.top == nullptr;
  if (fresh) {
    node.top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK holds the first reference to a top-level window itself; this second one keeps the
    // pointer valid until Forget.
    g_object_ref(node.top);
    Tag(node.top, v.hwnd);
    SetStyleClass(node.top, "starter-window", true);
    // The size follows the layout's size request, not the person's dragging.
    gtk_window_set_resizable(GTK_WINDOW(node.top), FALSE);
    if (v.kind != ViewKind::Frame) gtk_window_set_type_hint(GTK_WINDOW(node.top), GDK_WINDOW_TYPE_HINT_DIALOG);
    node.layout = NewClientLayout(this, v.hwnd, client);
    gtk_container_add(GTK_CONTAINER(node.top), node.layout);
    g_signal_connect(node.top, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(node.top, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(node.top, "window-state-event", G_CALLBACK(OnWindowState), this);
  }
  const std::string& title = v.kind == ViewKind::MessageBox ? v.caption : v.text;
  const gchar* shownTitle = gtk_window_get_title(GTK_WINDOW(node.top));
  if (shownTitle == nullptr || title != shownTitle) gtk_window_set_title(GTK_WINDOW(node.top), title.c_str());
  gtk_widget_set_size_request(node.layout, client.cx, client.cy);
  // Placed where the model puts it; a move by the person's window manager stays until the model moves.
  const RECT& was = node.view.rect;
  // The rectangle counts from the corner of the monitor's work area. With that corner at (1920,
  // 27), a window at (100, 50) in the model is moved to (2020, 77).
  if (fresh || was.left != v.rect.left || was.top != v.rect.top)
    gtk_window_move(GTK_WINDOW(node.top), v.rect.left + screenOrigin_.x, v.rect.top + screenOrigin_.y);
  gtk_window_set_deletable(GTK_WINDOW(node.top), ui::SystemMenuHas(w, SC_CLOSE));
  gtk_window_set_modal(GTK_WINDOW(node.top), w.modal);
  Node* owner = NodeOf(v.owner);
  // An owner without a GTK window clears the relation.
  gtk_window_set_transient_for(GTK_WINDOW(node.top),
                               owner != nullptr && owner->top != nullptr ? GTK_WINDOW(owner->top) : nullptr);
  const UINT iconId = ui::IconResourceId(w.bigIcon);
  // The image is decoded again only when the icon's id changes.
  if (iconId != node.windowIcon) {
    node.windowIcon = iconId;
    const plat::res::IconEntry* icon = plat::res::FindIcon(iconId);
    GdkPixbuf* image = icon != nullptr ? DecodePng(icon->png) : nullptr;
    gtk_window_set_icon(GTK_WINDOW(node.top), image);
    // The window keeps its own reference to the image.
    if (image != nullptr) g_object_unref(image);
  }
  gtk_widget_show(node.layout);
  // A window already visible is not presented again, so an ordinary update does not bring it to
  // the front.
  const bool wasShown = gtk_widget_get_visible(node.top);
  if (!wasShown) gtk_window_present(GTK_WINDOW(node.top));
  if (v.minimised) {
    gtk_window_iconify(GTK_WINDOW(node.top));
  } else if (node.view.minimised) {
    gtk_window_deiconify(GTK_WINDOW(node.top));
  }
}

void GtkPresenter::ApplyWindow(Node& node, const WindowView& v) {
  Node* parent = NodeOf(v.parent);
  // Without a parent layout there is nowhere to put the window. Nothing is made, and a later view
  // can still build it.
  if (parent == nullptr || parent->layout == nullptr) return;
  ui::Window& w = *ui::Peek(v.hwnd);
  SIZE client = ui::ClientSize(w);
  ui::Frame frame = ui::FrameOf(w);
  if (node.layout == nullptr) {
    node.layout = NewClientLayout(this, v.hwnd, client);
    // The layout and widget pointers name the same object and share this one reference, which
    // Forget gives back once through the widget.
    g_object_ref_sink(node.layout);
    node.widget = node.layout;
  }
  // The rectangle includes the frame, while the layout is the client area alone: a left edge of 10
  // with a frame of 2 places it at 12.
  PlaceChild(parent->layout, node.widget, v.rect.left + frame.left, v.rect.top + frame.top, client.cx, client.cy);
  gtk_widget_show(node.widget);
}

void GtkPresenter::ApplyControl(Node& node, const WindowView& v) {
  Node* parent = NodeOf(v.parent);
  if (parent == nullptr || parent->layout == nullptr) return;
  ui::Window& w = *ui::Peek(v.hwnd);
  // Made at the first view that finds a parent layout, then reused for later ones.
  if (node.widget == nullptr) MakeControl(*this, node, v, w);
  PlaceChild(parent->layout, node.widget, v.rect.left, v.rect.top, v.rect.right - v.rect.left,
             v.rect.bottom - v.rect.top);
  UpdateControl(node, v, w);
}

// A message box's line holds its texts; its controls are built from the model.
void GtkPresenter::ApplyBoxChildren(HWND box) {
  ui::Window* w = ui::Peek(box);
  if (w == nullptr) return;
  const UINT type = w->boxType;
  // A copy, so the loop does not depend on the window's own list staying unchanged.
  const std::vector<HWND> children = w->children;
  for (HWND child : children) {
    ui::Window* c = ui::Peek(child);
    if (c == nullptr) continue;
    WindowView view = ui::ViewOf(*c);
    Apply(view);
    if (Node* node = NodeOf(child); node != nullptr && view.kind == ViewKind::Icon) {
      // Set after Apply, since UpdateControl leaves the symbol of a message box's icon alone.
      node->boxSymbol = type;
      if (node->widget != nullptr) gtk_widget_queue_draw(node->widget);
    }
  }
}

void GtkPresenter::Repaint(Node& node) {
  // The painting is kept in the node and OnDrawWindow replays it, so a redraw asked for by GTK
  // does not run the layer's painting again.
  node.paint = PaintWindow(node.hwnd);
  for (const StaticPaint& s : node.paint.statics) {
    Node* control = NodeOf(s.control);
    if (control == nullptr || control->widget == nullptr) continue;
    // Black is the theme's own text colour here.
    std::optional<COLORREF> color = s.textColor;
    if (color && *color == GetSysColor(COLOR_WINDOWTEXT)) color.reset();
    SetTextColor(control->widget, color);
  }
  gtk_widget_queue_draw(node.layout);
}

void GtkPresenter::SweepDestroyed() {
  // Collected first and forgotten afterwards, because Forget changes the map.
  std::vector<HWND> dead;
  for (auto& [hwnd, node] : nodes_)
    if (ui::Peek(hwnd) == nullptr) dead.push_back(hwnd);
  for (HWND hwnd : dead) Forget(hwnd);
}

void GtkPresenter::Forget(HWND hwnd) {
  auto it = nodes_.find(hwnd);
  if (it == nodes_.end()) return;
  Node& node = *it->second;
  if (node.top != nullptr) {
    // Destroying detaches the window and its children from GTK; our own reference goes after it,
    // so the pointer is valid throughout.
    gtk_widget_destroy(node.top);
    g_object_unref(node.top);
  } else if (node.widget != nullptr) {
    // The parent's layout may be gone already: destroying a window takes its children with it.
    if (GtkWidget* parent = gtk_widget_get_parent(node.widget)) gtk_container_remove(GTK_CONTAINER(parent), node.widget);
    g_object_unref(node.widget);
  }
  if (node.sentinel != nullptr) g_object_unref(node.sentinel);
  if (node.image != nullptr) g_object_unref(node.image);
  // Handles can be used again: without this, a new window with the same handle would seem to have
  // the focus already.
  if (focus_ == hwnd) focus_ = nullptr;
  // Comes last, since the node used above lives in this entry.
  nodes_.erase(it);
}

void GtkPresenter::Hide(const std::string& path) {
  for (auto& [hwnd, node] : nodes_) {
    // Controls are skipped, as UpdateControl sets their visibility from their views.
    if (!IsWindowNode(node->view) || node->view.path != path) continue;
    ui::Window* w = ui::Peek(hwnd);
    // A path reported gone does not hide a window that the model still shows.
    if (w != nullptr && ui::EffectivelyVisible(*w)) continue;
    if (node->top != nullptr) {
      gtk_widget_hide(node->top);
    } else if (node->widget != nullptr) {
      gtk_widget_hide(node->widget);
    }
  }
}

void GtkPresenter::FollowFocus() {
  HWND focus = ui::TheModel().focus;
  // Acts only when the model's focus has moved, so a sync does not undo the person's own move
  // between widgets.
  if (focus == focus_) return;
  focus_ = focus;
  // A top-level node has no widget of its own, so focus on the window itself is remembered but
  // grabs nothing.
  Node* node = NodeOf(focus);
  if (node != nullptr && node->widget != nullptr && gtk_widget_get_can_focus(node->widget))
    gtk_widget_grab_focus(node->widget);
}

void GtkPresenter::Ended(const WindowView& modal, int result, std::string_view by) {
  if (trace_ != nullptr) trace_->Ended(modal, result, by);
  // Hides the window at once; the node stays until a sync finds the window destroyed.
  if (Node* node = NodeOf(modal.hwnd); node != nullptr && node->top != nullptr) gtk_widget_hide(node->top);
}

void GtkPresenter::Note(const plat::Event& event) {
  if (trace_ != nullptr) trace_->Note(event);
  // May run on any thread, so it touches no widget: the path is stored under the lock and the next
  // Sync brings the window forward.
  if (const auto* front = std::get_if<ForegroundEvent>(&event)) {
    std::lock_guard guard(foregroundLock_);
    foreground_.push_back(front->window);
  }
}

void GtkPresenter::AddWaitFds(std::vector<pollfd>& fds) {
  context_.AddWaitFds(fds);
  if (trace_ != nullptr) trace_->AddWaitFds(fds);
}

bool GtkPresenter::Input() {
  // Runs the signal handlers, which fill the queue emptied on the next line, so input is acted on
  // in the same call.
  context_.Dispatch();
  // The result is joined below with the script's call on the left of the "or", so the script gets
  // its turn even when the person has already acted.
  bool did = RunActions();
  // A script runs beside the person until it has no steps left; then only the person acts.
  if (trace_ != nullptr && trace_->GetScript() != nullptr && !trace_->GetScript()->Finished())
    did = trace_->Input() || did;
  return did;
}

bool GtkPresenter::RunActions() {
  bool ran = false;
  while (!actions_.empty()) {
    // Taken off the queue before it runs, so a nested call could not run it twice; actions queued
    // meanwhile are run by this same loop.
    Action a = std::move(actions_.front());
    actions_.pop_front();
    ran = true;
    // A refused action changes nothing in the model: the widget is put back below.
    switch (a.what) {
      case Action::What::Click: input::Click(a.hwnd); break;
      case Action::What::Type: input::Type(a.hwnd, a.text); break;
      case Action::What::Key: input::PressKey(a.hwnd, a.key); break;
      case Action::What::Close: input::Close(a.hwnd); break;
      case Action::What::Minimise: input::Minimise(a.hwnd); break;
      case Action::What::Restore: input::Restore(a.hwnd); break;
      case Action::What::Browse: input::Browse(a.text); break;
    }
  }
  // Once for the whole batch, after the last action.
  if (ran) ReapplyFromModel();
  return ran;
}

// GTK changes a toggle's or an entry's state itself before the model has its say: put back what
// the model holds.
void GtkPresenter::ReapplyFromModel() {
  // The earlier value is put back at the end, so a call made while a sync is applying would not
  // clear the flag too soon.
  const bool outer = applying_;
  applying_ = true;
  for (auto& [hwnd, node] : nodes_) {
    ui::Window* w = ui::Peek(hwnd);
    if (w == nullptr || node->widget == nullptr) continue;
    // Reads the model's present state, since the node's view may date from before the actions just
    // run.
    if (node->view.kind == ViewKind::Check || node->view.kind == ViewKind::Radio) SetChecked(*node, w->checked);
    if (node->view.kind == ViewKind::Edit) SetEditText(*node, *w);
  }
  applying_ = outer;
}

}  // namespace plat::gtk
