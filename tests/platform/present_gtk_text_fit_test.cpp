// The installer's own windows in the presenter's fonts under Xvfb: on every page of the wizard
// (with the texts the pages set while they run), in dialogs 137 and 138 and in every message box,
// Pango lays out each control's text whole ("…" nowhere) inside the control's rectangle.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/res/resources.h"
#include "platform/test/resources.h"
#include "platform/ui/window_model.h"
#include "present_gtk_support.h"
#include "resources/resources.h"

namespace gtktest {
namespace {

constexpr UINT kProxyDialog = 137, kRetryDialog = 138;

// A text of the string table with its "%d", "%u" and "%s" filled in order with the values.
std::string Fill(UINT id, std::initializer_list<std::string_view> values = {}) {
  const char* format = plat::res::FindString(id);
  EXPECT_NE(format, nullptr) << "string " << id;
  if (format == nullptr) return {};
  std::string text;
  auto next = values.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'u' || p[1] == 's')) {
      text += next != values.end() ? *next++ : std::string_view(p[1] == 's' ? "C:\\KardenaHD\\data\\map.dat" : "-296");
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

// What a person would find wrong with the texts of a window and its children: a text cut short,
// or one that runs past the rectangle its control stands in.
class TextCheck {
 public:
  explicit TextCheck(plat::gtk::GtkPresenter& presenter) : presenter_(presenter) {}

  void Window(HWND hwnd, const std::string& where) {
    plat::ui::Window* w = plat::ui::Peek(hwnd);
    if (w == nullptr || !plat::ui::EffectivelyVisible(*w)) return;
    if (GtkWidget* widget = presenter_.WidgetOf(hwnd); widget != nullptr && presenter_.ClientOf(hwnd) == nullptr)
      Control(widget, where + " control " + std::to_string(static_cast<int>(w->id)) + " \"" + w->text + "\"");
    for (HWND child : w->children) Window(child, where);
  }

  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  void Control(GtkWidget* widget, const std::string& what) {
    if (!gtk_widget_get_visible(widget)) return;
    GtkWidget* label = nullptr;
    if (GTK_IS_LABEL(widget)) {
      label = widget;
    } else if (GTK_IS_FRAME(widget)) {
      label = gtk_frame_get_label_widget(GTK_FRAME(widget));
    } else if (GTK_IS_BUTTON(widget)) {
      label = gtk_bin_get_child(GTK_BIN(widget));
    }
    if (label == nullptr || !GTK_IS_LABEL(label) || *gtk_label_get_text(GTK_LABEL(label)) == '\0') return;
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    if (pango_layout_is_ellipsized(layout)) {
      problems_.push_back(what + " is cut short");
      return;
    }
    PangoRectangle logical{};
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    const int width = gtk_widget_get_allocated_width(label), height = gtk_widget_get_allocated_height(label);
    if (logical.x + logical.width > width || logical.y + logical.height > height)
      problems_.push_back(what + " needs " + std::to_string(logical.width) + " x " + std::to_string(logical.height) +
                          " px in " + std::to_string(width) + " x " + std::to_string(height));
  }

  plat::gtk::GtkPresenter& presenter_;
  std::vector<std::string> problems_;
};

class PresentGtkTextFit : public GtkUi {
 protected:
  void SetUp() override {
    GtkUi::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    plat::test::UseResources(resources::InstallerResources());
    app_.SetAppNameFromResources();
    host_ = new CFrameWnd;
    app_.m_pMainWnd = host_;
    ASSERT_TRUE(host_->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
    host_->SetWindowPos(nullptr, 0, 0, 400, 330, SWP_NOZORDER);
    host_->ShowWindow(SW_SHOW);
  }

  // Shows the dialog with the texts set, as the page would set them, and checks it.
  void ShowAndCheck(CDialog& dialog, UINT templateId, const std::vector<std::pair<int, std::string>>& texts,
                    const std::string& what) {
    const bool child = (plat::res::FindDialog(templateId)->style & WS_CHILD) != 0;
    ASSERT_TRUE(dialog.Create(templateId, host_)) << what;
    if (child) dialog.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    for (const auto& [control, text] : texts) dialog.SetDlgItemText(control, text.c_str());
    dialog.ShowWindow(SW_SHOW);
    Settle();
    TextCheck check(Presenter());
    check.Window(dialog.GetSafeHwnd(), what);
    for (const std::string& problem : check.Problems()) ADD_FAILURE() << problem;
    dialog.DestroyWindow();
  }

  CFrameWnd* host_ = nullptr;
};

TEST_F(PresentGtkTextFit, EveryPageShowsItsTextsWhole) {
  const std::string busyName = "データ\\地図.bin ..........";
  struct Case {
    const char* what;
    UINT templateId;
    std::vector<std::pair<int, std::string>> texts;
  };
  const Case cases[] = {
      {"welcome", 129, {}},
      {"install type", 142, {}},
      {"options, no proxy", 131, {{1016, Fill(6011)}}},
      {"options, system proxy", 131, {{1016, Fill(6012)}}},
      {"options, own proxy", 131, {{1016, Fill(6013, {"192.168.0.10", "8080", "taro"})}}},
      {"install, at its start", 132, {}},
      {"install, busy",
       132,
       {{1019, Fill(7002)},
        {1020, Fill(7011) + busyName},
        {1021, Fill(7021) + busyName},
        {1028, Fill(8009) + "123.45MB/678.90MB"},
        {1029, Fill(8004, {"123", "4567"})}}},
      {"install, done", 132, {{1019, Fill(7002)}, {1020, Fill(7012)}, {1021, Fill(7022)}, {1028, Fill(7024)}}},
      {"install, other lines", 132, {{1020, Fill(7010)}, {1021, Fill(7025)}, {1028, Fill(8006, {"package07.bin"})}}},
      {"finish, portal", 143, {}},
      {"finish, start the game", 134, {}},
      {"finish, error", 135, {{1035, Fill(10406, {"-292", "404"})}}},
      {"finish, other", 133, {{1000, "C:\\KardenaHD\\kardoHD.exe"}}},
      {"folder", 130, {{1000, "C:\\KardenaHD\\Installer"}}},
      {"buttons, next", 102, {{1003, Fill(5100)}}},
      {"buttons, start", 102, {{1003, Fill(5101)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDialog page;
    ShowAndCheck(page, c.templateId, c.texts, c.what);
  }
}

TEST_F(PresentGtkTextFit, HeaderShowsEveryTitleWhole) {
  // The pages' title and subtitle ids; the title is bold, as the header makes it.
  const std::pair<UINT, UINT> titles[] = {{5000, 5010}, {5007, 5016}, {5002, 5012}, {5003, 5013},
                                          {5005, 5014}, {5004, 5014}, {5001, 5011}};
  for (const auto& [title, subtitle] : titles) {
    SCOPED_TRACE(title);
    Pane pane;
    ShowAndCheck(pane, kPaneId, {{kTitle, Fill(title)}, {kSubtitle, Fill(subtitle)}},
                 "header " + std::to_string(title));
  }
}

TEST_F(PresentGtkTextFit, DialogsShowTheirTextsWhole) {
  {
    CDialog proxy;
    ShowAndCheck(proxy, kProxyDialog, {}, "proxy dialog");
  }
  for (UINT question : {11104u, 11105u, 11106u, 11107u}) {
    SCOPED_TRACE(question);
    CDialog retry;
    ShowAndCheck(retry, kRetryDialog, {{1026, Fill(question, {"11", "10060"})}}, "retry dialog " + std::to_string(question));
  }
}

TEST_F(PresentGtkTextFit, MessageBoxesShowTheirTextsWhole) {
  // Every message and question of the installer, as the box that shows it.
  std::vector<UINT> ids;
  for (const plat::res::StringEntry& entry : resources::InstallerResources().strings)
    if (entry.id >= 10000 && entry.id < 13000) ids.push_back(entry.id);
  ASSERT_GT(ids.size(), 40u);
  for (UINT id : ids) {
    SCOPED_TRACE(id);
    bool shown = false;
    WhenModalShows(plat::ui::Builtin::MessageBox, [&](HWND box) {
      TextCheck check(Presenter());
      check.Window(box, "message " + std::to_string(id));
      for (const std::string& problem : check.Problems()) ADD_FAILURE() << problem;
      shown = true;
      ::EndDialog(box, IDOK);
    });
    AfxMessageBox(Fill(id).c_str(), MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_TRUE(shown);
    Settle();  // the watch of this box ends before the next box opens
  }
}

}  // namespace
}  // namespace gtktest
