// What a person does in the GTK windows reaches the layer through its input functions: clicks,
// typing, Enter and Escape, the close button, message boxes and the folder browser, also while a
// modal loop waits.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/path.h"
#include "platform/ui/browser.h"
#include "platform/ui/window_model.h"
#include "present_gtk_support.h"
#include "support/temp_home.h"

namespace gtktest {
namespace {

using plat::ui::Builtin;

// Reads the text from the layer, not from the GTK widget, so a test can hold one against the
// other.
std::string ModelText(CWnd& dialog, int id) {
  CString text;
  dialog.GetDlgItemText(id, text);
  return static_cast<const char*>(text);
}

class PresentGtkInput : public GtkUi {
 protected:
  // The control must exist in the dialog: the result of GetDlgItem is used without a check.
  GtkWidget* ControlWidget(CWnd& dialog, int id) { return Widget(dialog.GetDlgItem(id)->GetSafeHwnd()); }
};

TEST_F(PresentGtkInput, ClickOnAButtonReachesTheLayerAsAClick) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  Click(ControlWidget(frame->row, kNext));
  // The click is handled while messages are pumped, so the test waits for the page's counter
  // instead of reading it at once.
  EXPECT_TRUE(PumpUntil([&] { return frame->row.next == 1; })) << "no click reached the page";
  // A disabled button takes no click; the next one, clicked after it, shows both were handled.
  Click(ControlWidget(frame->row, kBack));
  Click(ControlWidget(frame->row, kNext));
  EXPECT_TRUE(PumpUntil([&] { return frame->row.next == 2; }));
  EXPECT_EQ(frame->row.back, 0);
  EXPECT_EQ(frame->row.cancel, 0);
}

TEST_F(PresentGtkInput, TogglesFollowTheModelAfterAClick) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  Page& page = frame->page;
  // Starts with another radio of the group checked, so that its unchecking is a visible change.
  page.CheckDlgButton(kEarly, BST_CHECKED);
  Settle();
  GtkWidget* early = ControlWidget(page, kEarly);
  GtkWidget* all = ControlWidget(page, kAll);
  GtkWidget* manual = ControlWidget(page, kManual);

  // An auto radio checks itself and unchecks its group.
  Click(all);
  ASSERT_TRUE(PumpUntil([&] { return page.IsDlgButtonChecked(kAll) == BST_CHECKED; }));
  EXPECT_EQ(page.IsDlgButtonChecked(kEarly), static_cast<UINT>(BST_UNCHECKED));
  // The model is already right here; settling lets the widgets catch up before they are compared
  // with it.
  Settle();
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(all)));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(early)));

  // A plain check box is the page's to set: the click is reported, GTK's own toggle is taken back.
  Click(manual);
  // Waits for the counter because the check state cannot show that the click arrived: it is
  // unchecked before and after.
  ASSERT_TRUE(PumpUntil([&] { return page.manualClicks == 1; }));
  Settle();
  EXPECT_EQ(page.IsDlgButtonChecked(kManual), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(manual)));
}

TEST_F(PresentGtkInput, TypingIntoAnEntryReachesTheLayer) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  Page& page = frame->page;
  GtkWidget* host = ControlWidget(page, kHost);
  Type(host, "x1");
  ASSERT_TRUE(PumpUntil([&] { return ModelText(page, kHost).find("x1") != std::string::npos; }))
      << "the model holds " << ModelText(page, kHost);
  // The wait above only looks for the typed part; this compares the whole text on both sides.
  EXPECT_EQ(ModelText(page, kHost), gtk_entry_get_text(GTK_ENTRY(host)));
  // Two characters were typed, and each must have been reported as a change.
  EXPECT_GE(page.hostChanges, 2);

  // Digits only: a letter is refused, a digit taken.
  GtkWidget* port = ControlWidget(page, kPort);
  Type(port, "a9");
  // The 9 is typed after the letter, so once it is in the model the letter has been dealt with
  // too, and its absence means refusal.
  ASSERT_TRUE(PumpUntil([&] { return ModelText(page, kPort).find('9') != std::string::npos; }));
  EXPECT_EQ(ModelText(page, kPort).find('a'), std::string::npos);
  EXPECT_EQ(ModelText(page, kPort), gtk_entry_get_text(GTK_ENTRY(port)));

  // The password field types the real text into the model.
  GtkWidget* password = ControlWidget(page, kPassword);
  Type(password, "7");
  ASSERT_TRUE(PumpUntil([&] { return ModelText(page, kPassword).find('7') != std::string::npos; }));
  // An asterisk here would mean that the masked display had been copied into the model.
  EXPECT_EQ(ModelText(page, kPassword).find('*'), std::string::npos);
}

TEST_F(PresentGtkInput, CloseButtonIsTheLayersCloseAndRefusedWithoutItsMenuItem) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  // Kept as a handle because the checks below ask about the window after it has ended.
  HWND main = frame->GetSafeHwnd();
  frame->GetSystemMenu(FALSE)->RemoveMenu(SC_CLOSE, MF_BYCOMMAND);
  Settle();
  GtkWidget* top = Widget(main);
  EXPECT_FALSE(gtk_window_get_deletable(GTK_WINDOW(top)));
  // Asks for the close as the title bar's button would, even though the window is marked as not
  // deletable, so the layer itself has to refuse it.
  gtk_window_close(GTK_WINDOW(top));
  Settle();
  EXPECT_TRUE(IsWindow(main));
  EXPECT_TRUE(gtk_widget_get_mapped(top));

  // TRUE puts the default system menu back, and SC_CLOSE with it.
  frame->GetSystemMenu(TRUE);
  Settle();
  EXPECT_TRUE(gtk_window_get_deletable(GTK_WINDOW(top)));
  gtk_window_close(GTK_WINDOW(top));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(main); })) << "the close button did not close the window";
  // The main window's end quits the loop; the next paint point takes its window away.
  MSG quit;
  // PM_REMOVE takes the quit message off the queue, so it is not left there for the pumping that
  // follows.
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
  EXPECT_TRUE(PumpUntil([&] { return Widget(main) == nullptr; }));
  EXPECT_EQ(app_.m_pMainWnd, nullptr);
}

// What a window manager reports when the person minimises or restores the window.
void ReportIconified(GtkWidget* top, bool iconified) {
  // Builds the event by hand, so the test does not need a window manager to send it.
  GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
  // The event owns a reference to its window, which gdk_event_free gives back; without
  // g_object_ref the widget's own reference would be lost.
  event->window_state.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
  // The mask says which state changed, the new state says to what. A restore therefore has the
  // iconified bit in the mask and 0 as its state.
  event->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  event->window_state.new_window_state = iconified ? GDK_WINDOW_STATE_ICONIFIED : GdkWindowState(0);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(PresentGtkInput, WindowManagersMinimiseAndRestoreReachTheLayer) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  GtkWidget* top = Widget(frame->GetSafeHwnd());
  ReportIconified(top, true);
  EXPECT_TRUE(PumpUntil([&] { return frame->IsIconic() != FALSE; })) << "the layer was not minimised";
  ReportIconified(top, false);
  EXPECT_TRUE(PumpUntil([&] { return frame->IsIconic() == FALSE; })) << "the layer was not restored";
}

TEST_F(PresentGtkInput, MessageBoxIsAnsweredInGtkWhileItsLoopWaits) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  std::string title, text, yes, no;
  bool ownerModal = false;
  // Set up before the box opens, because AfxMessageBox does not return until it is answered. The
  // callback runs inside that wait and copies what it sees into the locals, which are checked
  // afterwards.
  WhenModalShows(Builtin::MessageBox, [&](HWND box) {
    GtkWidget* top = Widget(box);
    title = gtk_window_get_title(GTK_WINDOW(top));
    ownerModal = gtk_window_get_modal(GTK_WINDOW(top)) &&
                 gtk_window_get_transient_for(GTK_WINDOW(top)) == GTK_WINDOW(Widget(frame->GetSafeHwnd()));
    for (HWND child : plat::ui::Peek(box)->children) {
      GtkWidget* w = Widget(child);
      // A child without a GTK widget of its own is passed over.
      if (w == nullptr) continue;
      if (GTK_IS_LABEL(w)) text = gtk_label_get_text(GTK_LABEL(w));
      if (plat::ui::Peek(child)->id == IDYES) yes = gtk_button_get_label(GTK_BUTTON(w));
      if (plat::ui::Peek(child)->id == IDNO) no = gtk_button_get_label(GTK_BUTTON(w));
    }
    // This answer ends the modal loop and lets AfxMessageBox return IDNO.
    Click(Widget(::GetDlgItem(box, IDNO)));
  });
  EXPECT_EQ(AfxMessageBox("インストールをキャンセルしますか？", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(title, "Starter test");
  EXPECT_EQ(text, "インストールをキャンセルしますか？");
  // The underscore marks the mnemonic letter in a GTK label.
  EXPECT_EQ(yes, "はい(_Y)");
  EXPECT_EQ(no, "いいえ(_N)");
  EXPECT_TRUE(ownerModal);
  Settle();
  EXPECT_EQ(OpenModal(Builtin::MessageBox), nullptr);
  // The owner must take input again once the box is gone.
  EXPECT_TRUE(frame->IsWindowEnabled());
}

TEST_F(PresentGtkInput, EnterAndEscapeGoToTheDialogHoldingTheFocus) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  struct Case {
    guint key;
    int result;
  };
  // Return must end the dialog with IDOK and Escape with IDCANCEL, each in a fresh dialog.
  for (Case c : {Case{GDK_KEY_Return, IDOK}, Case{GDK_KEY_Escape, IDCANCEL}}) {
    SCOPED_TRACE(c.key);
    CDialog dialog(kProxyId, frame);
    WhenModalShows(Builtin::Dialog, [&](HWND box) {
      GtkWidget* port = Widget(::GetDlgItem(box, kProxyPort));
      // First the digits, then (at the next try) the key in the field that holds them.
      if (std::string(gtk_entry_get_text(GTK_ENTRY(port))) != "81") {
        // Emptied first, so that a repeated try cannot add to a partly typed text.
        gtk_entry_set_text(GTK_ENTRY(port), "");
        Type(port, "81");
        return;
      }
      gtk_widget_grab_focus(port);
      Key(port, c.key);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
  }
}

TEST_F(PresentGtkInput, FolderChosenInTheBrowserAnswersIt) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  testsupport::TempDir chosen("games");
  WhenModalShows(Builtin::Browser, [&](HWND browser) {
    GtkWidget* field = Widget(::GetDlgItem(browser, plat::ui::kBrowserSelectionId));
    // Without a folder chooser nothing could be selected, so the browser is cancelled; otherwise
    // SHBrowseForFolderA would keep waiting.
    if (field == nullptr || !GTK_IS_FILE_CHOOSER(field)) {
      ADD_FAILURE() << "the selection is no folder chooser";
      ::EndDialog(browser, IDCANCEL);
      return;
    }
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(field), chosen.path().c_str());
    // GTK emits "file-set" only when the user picks a file, not after a selection made in code, so
    // the test emits it itself.
    g_signal_emit_by_name(field, "file-set");
  });
  // SHBrowseForFolderA gets no length for this buffer and expects room for MAX_PATH characters.
  char name[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = frame->GetSafeHwnd();
  info.pszDisplayName = name;
  info.lpszTitle = "ダウンロード先";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosenItem = SHBrowseForFolderA(&info);
  ASSERT_NE(chosenItem, nullptr);
  char path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListA(chosenItem, path));
  // The caller owns the returned item; the path has been copied out before it is freed.
  CoTaskMemFree(chosenItem);
  // The path comes back in the layer's Windows form, the display name as the folder's last
  // component alone.
  EXPECT_EQ(std::string(path), plat::WindowsPath(chosen.path().string()));
  EXPECT_EQ(std::string(name), chosen.path().filename().string());
}

}  // namespace
}  // namespace gtktest
