/*
 * Puts GTK windows on a private X server so that tests can look at them and drive them with real
 * input. SetUp points the process at the shared Xvfb, installs the resource tables below and
 * starts the presenter; TearDown undoes this and turns each GLib warning into a failure. In
 * between, tests build windows from the templates, pump the layer until GTK has mapped them, and
 * compare widgets with the window model. A modal loop blocks its caller, so what must happen
 * inside it is registered beforehand as a GLib timer.
 */
#include "present_gtk_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/test/clock.h"
#include "platform/test/reset.h"
#include "platform/test/resources.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lifetime.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_model.h"
#include "present_gtk_xinput.h"
#include "support/temp_home.h"

namespace gtktest {
namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kPageStyle = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;

// In control text "&&" gives one literal ampersand, since a single "&" marks a mnemonic. The
// icon's id is -1, which needs the cast because braces refuse to narrow a negative constant to an
// unsigned field.
constexpr DialogItem kPaneItems[] = {
    {static_cast<UINT>(kIconStatic), ControlClass::Static, kChild | SS_ICON, 0, "", 7, 7, 20, 21, kProgramIcon},
    {kTitle, ControlClass::Static, kChild | SS_LEFT, 0, "インストールタイプの選択", 35, 7, 197, 8, 0},
    {kSubtitle, ControlClass::Static, kChild | SS_LEFT, 0, "Choose what && how", 37, 19, 195, 8, 0},
};
// WS_GROUP on kEarly opens the radio group and WS_GROUP on kManual closes it, so kEarly and kAll
// exclude each other. kManual is a plain BS_CHECKBOX, which reports clicks but does not toggle
// itself as kUseProxy does. kHidden lacks WS_VISIBLE on purpose of its style: it exists in the
// model but is not shown.
constexpr DialogItem kPageItems[] = {
    {kEarly, ControlClass::Button, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0, "&Early files only", 14, 8,
     120, 10, 0},
    {kAll, ControlClass::Button, kChild | BS_AUTORADIOBUTTON, 0, "&All files", 14, 20, 120, 10, 0},
    {kManual, ControlClass::Button, kChild | WS_GROUP | WS_TABSTOP | BS_CHECKBOX, 0, "&Manual", 150, 20, 80, 10, 0},
    {kUseProxy, ControlClass::Button, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, "Use a &proxy", 14, 34, 120, 10, 0},
    {kGroup, ControlClass::Button, kChild | BS_GROUPBOX, 0, "Proxy server", 7, 48, 226, 50, 0},
    {kHost, ControlClass::Edit, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 0, "proxy.example", 14, 60, 150, 12, 0},
    {kPort, ControlClass::Edit, kChild | WS_TABSTOP | ES_NUMBER, 0, "8080", 170, 60, 50, 12, 0},
    {kPassword, ControlClass::Edit, kChild | WS_TABSTOP | ES_PASSWORD, 0, "secret", 14, 78, 150, 12, 0},
    {kFiles, ControlClass::Static, kChild | SS_LEFT, 0, "ファイル 12 / 40", 7, 104, 150, 8, 0},
    {kProgress, ControlClass::Progress, kChild, 0, "", 7, 116, 226, 10, 0},
    {kDetails, ControlClass::Button, kPush | WS_DISABLED, 0, "&Details", 183, 102, 50, 12, 0},
    {kHidden, ControlClass::Static, WS_CHILD | SS_LEFT, 0, "hidden", 7, 130, 100, 8, 0},
};
constexpr DialogItem kRowItems[] = {
    {kBack, ControlClass::Button, kPush | WS_DISABLED, 0, "戻る(&<)", 9, 7, 50, 14, 0},
    {kNext, ControlClass::Button, kPush, 0, "次へ(&>)", 60, 7, 50, 14, 0},
    {IDCANCEL, ControlClass::Button, kPush, 0, "キャンセル", 114, 7, 50, 14, 0},
};
// kProxyPort has the same number as kEarly, 1010; ids need to be unique only within one dialog.
constexpr DialogItem kProxyItems[] = {
    {IDOK, ControlClass::Button, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, "OK", 10, 10, 50, 14, 0},
    {IDCANCEL, ControlClass::Button, kPush, 0, "Cancel", 70, 10, 50, 14, 0},
    {kProxyPort, ControlClass::Edit, kChild | WS_TABSTOP | ES_NUMBER, 0, "", 10, 30, 50, 14, 0},
};
// Positions and sizes are in dialog units and scale with the template's font, so they are not
// pixels. The first three are child dialogs to embed in a frame, the last a popup with a caption.
constexpr DialogTemplate kDialogs[] = {
    {kPaneId, kPageStyle, 0, "", "Face", 9, 0, 0, 240, 35, kPaneItems},
    {kPageId, kPageStyle, 0, "", "Face", 9, 0, 0, 240, 136, kPageItems},
    {kRowId, kPageStyle, 0, "", "Face", 9, 0, 0, 171, 29, kRowItems},
    {kProxyId, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "Proxy", "Face", 9, 0, 0, 140, 60,
     kProxyItems},
};
constexpr plat::res::StringEntry kStrings[] = {{57344, "Starter test"}};
// A 4 x 4 red image.
constexpr unsigned char kRedPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xb8, 0xa0, 0xa0, 0x00, 0x47, 0x0c, 0xc4, 0x71, 0x00, 0xc5, 0x43, 0x11, 0x01,
    0x6f, 0x92, 0x5f, 0x85, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
// Not constexpr, because std::as_bytes cannot run at compile time. The span only refers to
// kRedPng, which lives as long as the program. The blank icon is an entry that exists but has no
// image bytes.
const plat::res::IconEntry kIcons[] = {
    {kProgramIcon, "program", std::as_bytes(std::span(kRedPng))},
    {kBlankIcon, "blank", {}},
};
const plat::res::ResourceSet kSet{kStrings, kDialogs, kIcons};

// One row of shadow above one row of highlight.
constexpr int kEtchHeight = 2;

// Tries the PATH entries in order and returns the first executable match. With "/a:/b" (length 5)
// start goes 0, 3, 6 and the loop ends; the "<=" also lets an empty last entry have its turn.
std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> StartXvfb(pid_t& server, int width, int height) {
  std::optional<std::string> program = FindProgram("Xvfb");
  if (!program) return std::nullopt;
  int fds[2];
  // Close-on-exec on both ends keeps the pipe out of other programs; the child lifts it again for
  // the one end the server needs.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The kernel kills the server when the thread that forked it dies, so a crashed test leaves no
    // Xvfb behind even though no destructor ran.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Clears close-on-exec on the write end, as the server must inherit this descriptor to report
    // its display.
    fcntl(fds[1], F_SETFD, 0);
    std::string fd = std::to_string(fds[1]);
    // -displayfd: the server takes the first free display and writes its number there.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execl(program->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
          static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers copied from the parent. The write end closes
    // with the child, so the parent reads end of file and returns nothing.
    _exit(127);
  }
  // While the parent held its own copy of the write end, a dead server would never show up as end
  // of file.
  close(fds[1]);
  // Set before the display is known, so that the Xvfb destructor also stops a server that never
  // answered.
  server = pid;
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls in slices of 100 ms so that the deadline is looked at again. Bytes are gathered up to
  // the newline: "99\n" becomes ":99".
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) return std::nullopt;
  return ":" + number;
}

gboolean RunStep(gpointer data) {
  auto* step = static_cast<std::function<bool()>*>(data);
  return (*step)() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// GLib calls this when the timer's source is destroyed, whether the step answered true or the
// source was removed otherwise, so RunStep must not free the function itself.
void DeleteStep(gpointer data) { delete static_cast<std::function<bool()>*>(data); }

// The writer stays installed for the whole process, so the list it fills is switched per test
// through this pointer. While it is null, messages are only passed on.
std::vector<std::string>* g_complaints = nullptr;

// GLib takes one writer per process: it notes warnings and criticals for the running test.
GLogWriterOutput NoteComplaint(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (g_complaints != nullptr && (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0) {
    std::string domain, message;
    for (gsize i = 0; i < count; ++i) {
      const std::string key = fields[i].key;
      const auto* value = static_cast<const char*>(fields[i].value);
      // GLib marks a NUL-terminated string with length -1; a field with a real length may be
      // binary and cannot be read as a C string.
      if (fields[i].length >= 0 || value == nullptr) continue;
      if (key == "GLIB_DOMAIN") domain = value;
      if (key == "MESSAGE") message = value;
    }
    g_complaints->push_back(domain + ": " + message);
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

Xvfb::Xvfb(int width, int height) { display_ = StartXvfb(pid_, width, height); }

Xvfb::~Xvfb() {
  // The guard matters: pid_ is -1 when nothing was forked, and kill(-1) would signal every process
  // this user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie remains.
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> SharedDisplay() {
  // Built at the first call and destroyed at exit. A failed start is kept too: later calls return
  // nothing without trying again.
  static Xvfb server(1280, 1024);
  return server.Display();
}

void Every20ms(std::function<bool()> step) {
  // The source owns this heap copy of the step; DeleteStep frees it.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 20, RunStep, new std::function<bool()>(std::move(step)), DeleteStep);
}

BEGIN_MESSAGE_MAP(Pane, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL Pane::OnInitDialog() {
  CDialog::OnInitDialog();
  CWnd* title = GetDlgItem(kTitle);
  LOGFONT font{};
  // Starts from the font the template gave the control, so the bold one keeps its face and size.
  title->GetFont()->GetLogFont(&font);
  font.lfWeight = FW_BOLD;
  titleFont.CreateFontIndirect(&font);
  // The control uses the font without owning it, which is why titleFont is a member and has to
  // outlive the control's use of it.
  title->SetFont(&titleFont, TRUE);
  white.CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  return TRUE;
}

BOOL Pane::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  // In a client 53 pixels high the line takes rows 51 and 52, and the fill below covers rows 0 to
  // 50, so neither paints over the other.
  dc->Draw3dRect(client.left, client.bottom - kEtchHeight, client.Width(), kEtchHeight, GetSysColor(COLOR_3DSHADOW),
                 GetSysColor(COLOR_3DHILIGHT));
  client.bottom -= kEtchHeight;
  dc->FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
  return TRUE;
}

HBRUSH Pane::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
  if (kind != CTLCOLOR_STATIC) return CDialog::OnCtlColor(dc, wnd, kind);
  // Without this each text would stand on a box in the device context's background colour.
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(white.GetSafeHandle());
}

BEGIN_MESSAGE_MAP(Page, CDialog)
  ON_BN_CLICKED(kEarly, OnEarly)
  ON_BN_CLICKED(kManual, OnManual)
END_MESSAGE_MAP()

BOOL Page::OnCommand(WPARAM wp, LPARAM lp) {
  // The high word carries the notification code. The base call still follows, so the message map
  // sees the command as well.
  if (LOWORD(wp) == kHost && HIWORD(wp) == EN_CHANGE) ++hostChanges;
  return CDialog::OnCommand(wp, lp);
}

// IDCANCEL needs no entry: CDialog routes it to the virtual OnCancel, which Row overrides to count
// the click instead of closing the dialog.
BEGIN_MESSAGE_MAP(Row, CDialog)
  ON_BN_CLICKED(kBack, OnBack)
  ON_BN_CLICKED(kNext, OnNext)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(WizardFrame, CFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

// As the main window: no client edge around the wizard.
BOOL WizardFrame::PreCreateWindow(CREATESTRUCT& cs) {
  if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
  // Has to follow the base call, which is what adds the client edge.
  cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
  return TRUE;
}

int WizardFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  // Returning -1 makes the creation of the frame fail, which ShowWizard reports.
  if (!pane.Create(kPaneId, this) || !page.Create(kPageId, this) || !row.Create(kRowId, this)) return -1;
  // The wizard's layout of a 360 x 300 client: pane on top, page below, the buttons at the foot.
  pane.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  page.SetWindowPos(nullptr, 0, 53, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  row.SetWindowPos(nullptr, 103, 256, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

void GtkUi::SetUp() {
  std::optional<std::string> display = SharedDisplay();
  if (!display) GTEST_SKIP() << "Xvfb is not installed or does not start";
  // GDK reads these variables when it opens the display, so they must be set before the presenter
  // starts GTK.
  setenv("DISPLAY", display->c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  // No accessibility bus and no settings daemon in a test.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  // GLib allows the writer to be set only once per process, while SetUp runs for each test; the
  // static initialiser makes the call happen once.
  static const bool writerSet = (g_log_set_writer_func(NoteComplaint, nullptr, nullptr), true);
  (void)writerSet;
  g_complaints = &complaints_;
  plat::ui::BecomeUiThread();
  plat::clock::SetUserInterfaceThread();
  plat::test::UseClock(plat::ClockMode::Frozen, 0);
  plat::test::UseResources(kSet);
  app_.SetAppNameFromResources();
  if (!xinput::Available()) GTEST_SKIP() << "Xvfb has no test extension";
  std::string error;
  std::unique_ptr<plat::gtk::GtkPresenter> presenter = plat::gtk::GtkPresenter::Start(nullptr, &error);
  ASSERT_NE(presenter, nullptr) << error;
  // Ownership moves into SetPresenter on the next line; presenter_ only borrows the object until
  // TearDown replaces it.
  presenter_ = presenter.get();
  plat::SetPresenter(std::move(presenter));
  started_ = true;
}

void GtkUi::TearDown() {
  if (!started_) return;
  // Windows go first, while the presenter that holds their widgets is still installed.
  plat::ui::DestroyAllWindows();
  plat::ui::ResetQueue();
  plat::ui::ResetMenus();
  plat::SetPresenter(nullptr);
  presenter_ = nullptr;
  plat::test::Reset();
  // Detached only here, so complaints raised while the windows and the presenter were taken down
  // count too.
  g_complaints = nullptr;
  for (const std::string& complaint : complaints_) ADD_FAILURE() << "GTK complained: " << complaint;
}

WizardFrame* GtkUi::ShowWizard() {
  auto* frame = new WizardFrame;
  app_.m_pMainWnd = frame;
  if (!frame->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU)) {
    ADD_FAILURE() << "the frame cannot be made";
    return nullptr;
  }
  RECT r{0, 0, 360, 300};
  // Grows the wanted client area by the frame. Left and top can turn negative, so the size is a
  // difference: a 22 pixel caption gives top -22 and a height of 322.
  AdjustWindowRectEx(&r, WS_CLIPCHILDREN | WS_SYSMENU | WS_CAPTION, FALSE, 0);
  frame->SetWindowPos(nullptr, 457, 349, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  Settle();
  return frame;
}

bool GtkUi::PumpUntil(const std::function<bool()>& done, int ms) {
  // Real time, because the layer's own clock is frozen. The condition is tested after each pump
  // and before the deadline, so it gets at least one chance even with ms at 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    plat::ui::PumpUntilIdle(true);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void GtkUi::Settle() {
  EXPECT_TRUE(PumpUntil([&] {
    for (auto& [key, w] : plat::ui::TheModel().windows) {
      if (!plat::ui::IsTopLevel(*w) || !plat::ui::EffectivelyVisible(*w)) continue;
      GtkWidget* top = Widget(w->hwnd);
      GtkWidget* client = Presenter().ClientOf(w->hwnd);
      // A GTK widget reports a width of 1 until it has been laid out, so less than 2 means no real
      // size yet.
      if (top == nullptr || !gtk_widget_get_mapped(top) || gtk_widget_get_allocated_width(client) < 2) return false;
    }
    return true;
  })) << "a window was never mapped";
  // Drawing follows the frame clock: give it a few frames.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  // The condition is just elapsed time, so the result says nothing and is ignored.
  PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
}

std::filesystem::path GtkUi::Screenshot(const std::string& name) {
  std::filesystem::path folder = testsupport::TestRoot() / "screenshots";
  std::filesystem::create_directories(folder);
  std::filesystem::path file = folder / (name + ".png");
  // Waits until the server has handled the requests sent so far, so the picture includes them.
  gdk_display_sync(gdk_display_get_default());
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (shot == nullptr) {
    ADD_FAILURE() << "no screenshot";
    return file;
  }
  GError* error = nullptr;
  if (!gdk_pixbuf_save(shot, file.c_str(), "png", &error, nullptr)) {
    ADD_FAILURE() << "cannot save " << file << ": " << (error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
  }
  g_object_unref(shot);
  return file;
}

void GtkUi::WhenModalShows(plat::ui::Builtin kind, std::function<void(HWND)> act) {
  struct State {
    int drawn = 0;
    int ticks = 0;
    bool acted = false;
  };
  auto state = std::make_shared<State>();
  Every20ms([this, kind, act = std::move(act), state] {
    HWND modal = OpenModal(kind);
    // No such window means either that it has not opened yet, and the timer goes on for up to 500
    // ticks, or that it closed after act ran, and the timer ends.
    if (modal == nullptr) return state->acted || ++state->ticks > 500;
    if (++state->ticks > 500) {
      ADD_FAILURE() << "the modal window did not take the person's answer";
      ::EndDialog(modal, IDCANCEL);
      return true;
    }
    GtkWidget* top = Widget(modal);
    GtkWidget* client = Presenter().ClientOf(modal);
    if (top == nullptr || !gtk_widget_get_mapped(top) || gtk_widget_get_allocated_width(client) < 2) return false;
    // A few frames for GTK to draw it, then the person acts; again when nothing came of it.
    if (state->drawn++ % 25 == 3) {
      state->acted = true;
      act(modal);
    }
    return false;
  });
}

GdkPoint ScreenCentre(GtkWidget* widget) {
  GdkRectangle r = GtkUi::WidgetRect(widget);
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(widget)), &x, &y);
  // Adds the window's origin to the client position: origin 457, 371 and a 50 x 14 widget at 103,
  // 256 give 585, 634.
  return GdkPoint{x + r.x + r.width / 2, y + r.y + r.height / 2};
}

void GtkUi::Click(GtkWidget* widget) {
  GdkPoint p = ScreenCentre(widget);
  xinput::Click(p.x, p.y);
}

void GtkUi::Type(GtkWidget* entry, const std::string& text) {
  GdkPoint p = ScreenCentre(entry);
  // No window manager is started here to hand out the keyboard focus, and X by default sends keys
  // to the window under the pointer.
  xinput::MoveTo(p.x, p.y);
  gtk_widget_grab_focus(entry);
  // Taking the focus can select the entry's whole text, and typing would replace it. Moving the
  // caret to the end drops the selection, so "1" typed into "8080" gives "80801".
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  for (char c : text) xinput::PressKey(gdk_unicode_to_keyval(static_cast<guint32>(c)));
}

void GtkUi::Key(GtkWidget* inWindow, guint keyval) {
  GdkPoint p = ScreenCentre(inWindow);
  xinput::MoveTo(p.x, p.y);
  // Goes to whichever widget has the focus in that window; inWindow only tells where to put the
  // pointer.
  xinput::PressKey(keyval);
}

GdkRectangle GtkUi::WidgetRect(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(top));
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, client, 0, 0, &x, &y);
  return GdkRectangle{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

RECT GtkUi::ModelRect(HWND hwnd) {
  // The handle must name a live window, as the result is used unchecked.
  plat::ui::Window* w = plat::ui::Peek(hwnd);
  RECT screen = plat::ui::ScreenRect(*w);
  POINT origin = plat::ui::ClientOrigin(*plat::ui::TopLevelOf(*w));
  // Both corners are taken relative to the top-level client, the same base as WidgetRect, so the
  // two can be compared: left 560 with origin 457 gives 103.
  return RECT{screen.left - origin.x, screen.top - origin.y, screen.right - origin.x, screen.bottom - origin.y};
}

HWND GtkUi::OpenModal(plat::ui::Builtin kind) {
  for (auto& [key, w] : plat::ui::TheModel().windows)
    if (w->builtin == kind && w->modal && !w->modalEnded && !w->destroying) return w->hwnd;
  return nullptr;
}

}  // namespace gtktest
