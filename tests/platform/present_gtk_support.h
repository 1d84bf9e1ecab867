// The window presenter under a private X server: one Xvfb per test program, the test thread as the
// user-interface thread with the GTK presenter, a small wizard-like set of windows, and helpers that
// pump the layer and GTK, look at widgets and take screenshots.
#pragma once

#include <gtk/gtk.h>
#include <sys/types.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework.h"
#include "platform/present/gtk/gtk_presenter.h"
#include "platform/ui/window_model.h"

namespace gtktest {

// A private X server with one screen of that size, stopped with the object; Display() is ":N", or
// nothing when Xvfb is not installed or does not start.
class Xvfb {
 public:
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::optional<std::string>& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
};

// ":N" of this program's Xvfb, started at the first call and stopped when the program ends;
// nothing when Xvfb is not installed or does not start.
std::optional<std::string> SharedDisplay();

// The test windows: a header pane, a page of every control kind and the wizard's button row.
inline constexpr UINT kPaneId = 136, kPageId = 130, kRowId = 102, kProxyId = 137;
inline constexpr int kIconStatic = -1, kTitle = 1004, kSubtitle = 1005;
inline constexpr int kEarly = 1010, kAll = 1011, kUseProxy = 1012, kGroup = 1013, kHost = 1014, kPort = 1015,
                     kPassword = 1016, kFiles = 1017, kProgress = 1018, kDetails = 1019, kHidden = 1020,
                     kManual = 1021;
inline constexpr int kBack = 1002, kNext = 1003;
inline constexpr int kProxyPort = 1010;
inline constexpr UINT kProgramIcon = 128, kBlankIcon = 129;

// The header pane paints as the wizard's: a white band over an etched line, transparent statics.
class Pane : public CDialog {
 public:
  Pane() : CDialog(kPaneId, nullptr) {}
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(CDC* dc);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
  CFont titleFont;
  CBrush white;
  DECLARE_MESSAGE_MAP()
};

class Page : public CDialog {
 public:
  Page() : CDialog(kPageId, nullptr) {}
  int clicks = 0, manualClicks = 0, hostChanges = 0;
  void OnEarly() { ++clicks; }
  void OnManual() { ++manualClicks; }
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  DECLARE_MESSAGE_MAP()
};

class Row : public CDialog {
 public:
  Row() : CDialog(kRowId, nullptr) {}
  int back = 0, next = 0, cancel = 0;
  void OnBack() { ++back; }
  void OnNext() { ++next; }
  void OnCancel() override { ++cancel; }
  DECLARE_MESSAGE_MAP()
};

class WizardFrame : public CFrameWnd {
 public:
  Pane pane;
  Page page;
  Row row;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()
};

class App : public CWinApp {};

class GtkUi : public ::testing::Test {
 public:
  // Where a widget stands in its window's client area.
  static GdkRectangle WidgetRect(GtkWidget* widget);
  // Where the model puts a window, in its top-level window's client pixels.
  static RECT ModelRect(HWND hwnd);
  // The open modal window of this kind (message box, browser, dialog), or null.
  static HWND OpenModal(plat::ui::Builtin kind);

 protected:
  void SetUp() override;
  void TearDown() override;

  plat::gtk::GtkPresenter& Presenter() { return *presenter_; }
  // The main window at the main window's place, with pane, page and button row, shown and drawn.
  WizardFrame* ShowWizard();
  // Pumps the layer (and with it GTK) until done() holds; false after ms of real time.
  bool PumpUntil(const std::function<bool()>& done, int ms = 5000);
  // Pumps until every window is mapped and GTK had a moment to draw.
  void Settle();
  // The whole screen as a PNG in this program's temporary folder.
  std::filesystem::path Screenshot(const std::string& name);
  // Runs act once the open modal window of this kind is drawn, and again every half second while it
  // stays open; after ten seconds it is ended with IDCANCEL and the test fails. From GLib's main
  // context, so inside the modal loop that the caller starts next.
  void WhenModalShows(plat::ui::Builtin kind, std::function<void(HWND)> act);

  // What a person does, through the X server: a click at the widget's centre, keys typed into an
  // entry (letters and digits) or pressed in a widget's window.
  void Click(GtkWidget* widget);
  void Type(GtkWidget* entry, const std::string& text);
  void Key(GtkWidget* inWindow, guint keyval);

  GtkWidget* Widget(HWND hwnd) { return presenter_->WidgetOf(hwnd); }

  App app_;
  plat::gtk::GtkPresenter* presenter_ = nullptr;
  bool started_ = false;
  // GLib's warnings and critical messages while the test ran: each one fails it.
  std::vector<std::string> complaints_;
};

// Calls step every 20 ms from GLib's main context (so inside the layer's waits and modal loops)
// until it answers true.
void Every20ms(std::function<bool()> step);

// Where a widget's centre lies on the screen.
GdkPoint ScreenCentre(GtkWidget* widget);

}  // namespace gtktest
