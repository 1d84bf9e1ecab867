// The window presenter shows the model: a widget per control at the layer's rectangle, with the
// layer's texts and states, following the changes that the paint points report.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/paint.h"
#include "platform/ui/window_model.h"
#include "present_gtk_support.h"

namespace gtktest {
namespace {

// Only direct children that are controls are returned, in the order of the model's child list. A
// dialog nested inside another is left out, so a caller has to name each dialog whose controls it
// wants.
std::vector<HWND> ControlsOf(CWnd& dialog) {
  std::vector<HWND> controls;
  for (HWND child : plat::ui::Peek(dialog.GetSafeHwnd())->children)
    if (plat::ui::IsControl(*plat::ui::Peek(child))) controls.push_back(child);
  return controls;
}

// GTK returns NULL for a button that was never given a label, and a std::string must not be built
// from NULL, so that case becomes an empty string.
std::string ButtonLabel(GtkWidget* w) {
  const gchar* label = gtk_button_get_label(GTK_BUTTON(w));
  return label == nullptr ? "" : label;
}

std::string LabelText(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(w)); }

bool HasClass(GtkWidget* w, const char* name) {
  return gtk_style_context_has_class(gtk_widget_get_style_context(w), name);
}

class PresentGtkWidgets : public GtkUi {};

TEST_F(PresentGtkWidgets, EveryShownControlStandsAtTheLayersRectangle) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  GtkWidget* top = Widget(frame->GetSafeHwnd());
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(GTK_IS_WINDOW(top));
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(top), &width, &height);
  EXPECT_EQ(width, 360);
  EXPECT_EQ(height, 300);

  // Counts only the controls that reach the end of the loop body. Without the total checked below,
  // the test would also pass if the dialogs had no controls or all of them were hidden.
  int checked = 0;
  for (CWnd* dialog : std::vector<CWnd*>{&frame->pane, &frame->page, &frame->row}) {
    for (HWND control : ControlsOf(*dialog)) {
      plat::ui::Window* w = plat::ui::Peek(control);
      SCOPED_TRACE("control " + std::to_string(w->id) + " " + w->text);
      GtkWidget* widget = Widget(control);
      // This is the control's own style bit. It says nothing about whether the dialog around it is
      // shown.
      if ((w->style & WS_VISIBLE) == 0) {
        // Never shown, never reported: no widget stands for it.
        EXPECT_EQ(widget, nullptr);
        continue;
      }
      ASSERT_NE(widget, nullptr);
      // The model gives edges while GTK gives an origin and a size, so width and height are
      // compared as right minus left and bottom minus top.
      RECT want = ModelRect(control);
      GdkRectangle got = WidgetRect(widget);
      EXPECT_EQ(got.x, want.left);
      EXPECT_EQ(got.y, want.top);
      EXPECT_EQ(got.width, want.right - want.left);
      EXPECT_EQ(got.height, want.bottom - want.top);
      EXPECT_TRUE(gtk_widget_get_mapped(widget));
      // Sensitivity is the inverse of WS_DISABLED. The gboolean is compared with FALSE first, so
      // that two real bools meet in EXPECT_EQ.
      EXPECT_EQ(gtk_widget_get_sensitive(widget) != FALSE, (w->style & WS_DISABLED) == 0);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 17);
}

TEST_F(PresentGtkWidgets, TextsAndStatesAreTheLayers) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  Page& page = frame->page;
  page.CheckDlgButton(kAll, BST_CHECKED);
  page.CheckDlgButton(kUseProxy, BST_CHECKED);
  page.GetDlgItem(kProgress)->SendMessage(PBM_SETRANGE32, 0, 40);
  page.GetDlgItem(kProgress)->SendMessage(PBM_SETPOS, 12);
  // The presenter follows the model at paint points, so the widgets are read only after this call.
  Settle();

  // An id is looked up within one dialog, hence the dialog parameter. The way goes from id to CWnd
  // to HWND to widget, and it is walked afresh on each call.
  auto widget = [&](CWnd& dialog, int id) { return Widget(dialog.GetDlgItem(id)->GetSafeHwnd()); };
  struct Case {
    CWnd* dialog;
    int id;
    std::string text;  // as GTK shows it: mnemonics with "_", labels without
  };
  const Case buttons[] = {
      {&frame->row, kBack, "戻る(_<)"},      {&frame->row, kNext, "次へ(_>)"},
      {&frame->row, IDCANCEL, "キャンセル"}, {&page, kEarly, "_Early files only"},
      {&page, kAll, "_All files"},          {&page, kUseProxy, "Use a _proxy"},
      {&page, kManual, "_Manual"},          {&page, kDetails, "_Details"},
  };
  for (const Case& c : buttons) EXPECT_EQ(ButtonLabel(widget(*c.dialog, c.id)), c.text) << c.id;
  EXPECT_EQ(LabelText(widget(frame->pane, kTitle)), "インストールタイプの選択");
  // The ampersand here is part of the visible text, unlike the one that marks a mnemonic in a
  // button's caption.
  EXPECT_EQ(LabelText(widget(frame->pane, kSubtitle)), "Choose what & how");
  EXPECT_EQ(LabelText(widget(page, kFiles)), "ファイル 12 / 40");
  // gtk_frame_get_label can return NULL, which EXPECT_STREQ reports as a failure instead of
  // crashing.
  EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(widget(page, kGroup))), "Proxy server");

  // Boldness is carried by a style class, so the test looks for the class and not at a font. The
  // subtitle is the counterexample that keeps the class from simply being on every label.
  EXPECT_TRUE(HasClass(widget(frame->pane, kTitle), "starter-bold"));
  EXPECT_FALSE(HasClass(widget(frame->pane, kSubtitle), "starter-bold"));
  // Nothing in this test disables these two buttons: they are already disabled when ShowWizard
  // returns.
  EXPECT_FALSE(gtk_widget_get_sensitive(widget(frame->row, kBack)));
  EXPECT_FALSE(gtk_widget_get_sensitive(widget(page, kDetails)));

  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(page, kEarly))));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(page, kAll))));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(page, kUseProxy))));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(page, kManual))));
  // Position 12 in the range 0 to 40 is a fraction of 0.3. The literal 12.0 keeps the division
  // from being an integer one, which would give 0, and the tolerance allows for rounding in the
  // double.
  EXPECT_NEAR(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget(page, kProgress))), 12.0 / 40, 1e-9);

  GtkWidget* host = widget(page, kHost);
  GtkWidget* port = widget(page, kPort);
  GtkWidget* password = widget(page, kPassword);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(host)), "proxy.example");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(port)), "8080");
  EXPECT_TRUE(gtk_entry_get_visibility(GTK_ENTRY(host)));
  // The password field holds the real text and shows one '*' per character.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(password)), "secret");
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(password)));
  EXPECT_EQ(gtk_entry_get_invisible_char(GTK_ENTRY(password)), static_cast<gunichar>('*'));
  EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(port)), GTK_INPUT_PURPOSE_DIGITS);

  GtkWidget* top = Widget(frame->GetSafeHwnd());
  // GTK returns NULL for a window whose title was never set, and EXPECT_STREQ tells NULL from "",
  // so an empty title must have been set as well.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(top)), "");
  EXPECT_TRUE(gtk_window_get_deletable(GTK_WINDOW(top)));
}

// Makes one change of each kind before a single Settle, then checks that the widgets show the
// state the model ended in.
TEST_F(PresentGtkWidgets, ChangesBetweenPaintPointsReachTheWidgets) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  Page& page = frame->page;
  frame->SetWindowText("インストーラー");
  frame->row.GetDlgItem(kBack)->EnableWindow(TRUE);
  frame->row.GetDlgItem(kNext)->SetWindowText("開始(&>)");
  // Checked and unchecked again before the next paint point: the widget must end up unchecked,
  // whatever it saw in between.
  page.CheckDlgButton(kEarly, BST_CHECKED);
  page.CheckDlgButton(kEarly, BST_UNCHECKED);
  page.CheckDlgButton(kManual, BST_CHECKED);
  page.GetDlgItem(kFiles)->ShowWindow(SW_HIDE);
  page.GetDlgItem(kHidden)->ShowWindow(SW_SHOW);
  page.GetDlgItem(kHost)->SetWindowText("other.example");
  // Copies the font of kFiles and changes only its weight, so that boldness is the one property
  // that differs. The CFont is a local of the test body and therefore outlives both Settle and the
  // check of the style class.
  LOGFONT font{};
  page.GetDlgItem(kFiles)->GetFont()->GetLogFont(&font);
  font.lfWeight = FW_BOLD;
  CFont bold;
  bold.CreateFontIndirect(&font);
  page.GetDlgItem(kGroup)->SetFont(&bold);
  Settle();

  auto widget = [&](CWnd& dialog, int id) { return Widget(dialog.GetDlgItem(id)->GetSafeHwnd()); };
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Widget(frame->GetSafeHwnd()))), "インストーラー");
  EXPECT_TRUE(gtk_widget_get_sensitive(widget(frame->row, kBack)));
  EXPECT_EQ(ButtonLabel(widget(frame->row, kNext)), "開始(_>)");
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(page, kEarly))));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(page, kManual))));
  EXPECT_FALSE(gtk_widget_get_visible(widget(page, kFiles)));
  // The control has just been shown for the first time and needs a widget by now. The assertion
  // stops the test before the GTK calls below would be handed a null one.
  ASSERT_NE(widget(page, kHidden), nullptr);
  // Mapped asks for more than visible: the parents have to be shown too, not just the widget's own
  // flag.
  EXPECT_TRUE(gtk_widget_get_mapped(widget(page, kHidden)));
  EXPECT_EQ(LabelText(widget(page, kHidden)), "hidden");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widget(page, kHost))), "other.example");
  EXPECT_TRUE(HasClass(widget(page, kGroup), "starter-bold"));
}

// A GTK widget normally asks for more room as its text grows. Here the rectangle of the model has
// to win for toggles, a plain button, a label and a frame alike. Only the sizes are compared, not
// the positions.
TEST_F(PresentGtkWidgets, TextsLongerThanTheirRectanglesStayInside) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  const char* longText = "「ゲーム序盤に必要なファイルのみインストール」 and a good deal more besides";
  for (int id : {kManual, kAll, kDetails, kFiles, kGroup}) frame->page.GetDlgItem(id)->SetWindowText(longText);
  Settle();
  for (int id : {kManual, kAll, kDetails, kFiles, kGroup}) {
    HWND control = frame->page.GetDlgItem(id)->GetSafeHwnd();
    RECT want = ModelRect(control);
    GdkRectangle got = WidgetRect(Widget(control));
    EXPECT_EQ(got.width, want.right - want.left) << id;
    EXPECT_EQ(got.height, want.bottom - want.top) << id;
  }
}

TEST_F(PresentGtkWidgets, HiddenPageHidesItsWidgetsAndDestroyedOnesLeaveNone) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  // Both handles are taken now because the page can no longer be asked for them once it is
  // destroyed. At the end they serve only as lookup keys, for which the presenter must have no
  // widget left.
  HWND page = frame->page.GetSafeHwnd();
  HWND port = frame->page.GetDlgItem(kPort)->GetSafeHwnd();
  GtkWidget* client = Presenter().ClientOf(page);
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(gtk_widget_get_mapped(client));

  frame->page.ShowWindow(SW_HIDE);
  Settle();
  EXPECT_FALSE(gtk_widget_get_visible(client));
  // The port field was not hidden itself. It is unmapped because the page's client widget around
  // it is hidden, so mapped is the state to ask for here, not visible.
  EXPECT_FALSE(gtk_widget_get_mapped(Widget(port)));

  // Shown again, the page is reported in full and shows its current state.
  frame->page.GetDlgItem(kPort)->SetWindowText("3128");
  frame->page.ShowWindow(SW_SHOW);
  Settle();
  EXPECT_TRUE(gtk_widget_get_mapped(client));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Widget(port))), "3128");

  frame->page.DestroyWindow();
  Settle();
  EXPECT_EQ(Presenter().ClientOf(page), nullptr);
  EXPECT_EQ(Widget(port), nullptr);
  // The rest of the window stays.
  EXPECT_NE(Widget(frame->row.GetDlgItem(kNext)->GetSafeHwnd()), nullptr);
}

}  // namespace
}  // namespace gtktest
