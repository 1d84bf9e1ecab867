// Screenshots of the GTK windows under Xvfb: the painted parts stand where the layer paints them
// (the header pane's white band and etched line, the dialog face, the icon's image, the box's
// symbol). The PNGs stay in the test program's temporary folder (STARTER_KEEP_TEST_HOME keeps it).
#include <gtest/gtest.h>

#include "platform/ui/window_model.h"
#include "present_gtk_support.h"

namespace gtktest {
namespace {

struct Origin {
  int x = 0, y = 0;
};

// Where a top-level window's client area lies on the screen.
Origin ScreenOrigin(GtkWidget* top) {
  Origin o;
  gdk_window_get_origin(gtk_widget_get_window(top), &o.x, &o.y);
  return o;
}

// 0xRRGGBB of one pixel of a screenshot.
unsigned PixelAt(GdkPixbuf* shot, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                    x * gdk_pixbuf_get_n_channels(shot);
  return (static_cast<unsigned>(p[0]) << 16) | (static_cast<unsigned>(p[1]) << 8) | p[2];
}

class Shot {
 public:
  explicit Shot(const std::filesystem::path& file) : image_(gdk_pixbuf_new_from_file(file.c_str(), nullptr)) {}
  ~Shot() {
    if (image_ != nullptr) g_object_unref(image_);
  }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  bool Loaded() const { return image_ != nullptr; }
  unsigned At(Origin o, int x, int y) const { return PixelAt(image_, o.x + x, o.y + y); }

 private:
  GdkPixbuf* image_;
};

class PresentGtkScreenshot : public GtkUi {};

TEST_F(PresentGtkScreenshot, WizardShowsThePanesBandEtchedLineAndIcon) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  Origin main = ScreenOrigin(Widget(frame->GetSafeHwnd()));
  Shot shot(Screenshot("wizard"));
  ASSERT_TRUE(shot.Loaded());
  struct Case {
    const char* what;
    int x, y;
    unsigned rgb;
  };
  // Client pixels of the main window: the pane is 360 x 53, its etched line its last two rows.
  const Case cases[] = {
      {"pane band", 5, 45, 0xFFFFFF},      {"pane band right", 355, 3, 0xFFFFFF},
      {"etched shadow", 200, 51, 0xA0A0A0}, {"etched light", 200, 52, 0xFFFFFF},
      {"dialog face", 5, 280, 0xF0F0F0},   {"icon image", 20, 20, 0xD02020},
  };
  for (const Case& c : cases) EXPECT_EQ(shot.At(main, c.x, c.y), c.rgb) << c.what;
}

TEST_F(PresentGtkScreenshot, IconWithoutImageDrawsNothing) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  frame->pane.GetDlgItem(kIconStatic)->SendMessage(STM_SETICON,
                                                   reinterpret_cast<WPARAM>(AfxGetApp()->LoadIcon(kBlankIcon)));
  Settle();
  Origin main = ScreenOrigin(Widget(frame->GetSafeHwnd()));
  Shot shot(Screenshot("blank-icon"));
  ASSERT_TRUE(shot.Loaded());
  EXPECT_EQ(shot.At(main, 20, 20), 0xFFFFFFu);
}

TEST_F(PresentGtkScreenshot, SystemIconInAStaticShowsAsTheBoxSymbol) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  frame->pane.GetDlgItem(kIconStatic)->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(::LoadIcon(nullptr, IDI_WARNING)));
  Settle();
  Origin main = ScreenOrigin(Widget(frame->GetSafeHwnd()));
  Shot shot(Screenshot("warning-icon"));
  ASSERT_TRUE(shot.Loaded());
  // The icon static at (11, 11), 30 x 32: the exclamation disc left of its mark.
  EXPECT_EQ(shot.At(main, 16, 27), 0xE0A000u);
}

TEST_F(PresentGtkScreenshot, MessageBoxShowsItsSymbol) {
  WizardFrame* frame = ShowWizard();
  ASSERT_NE(frame, nullptr);
  unsigned disc = 0, face = 0;
  WhenModalShows(plat::ui::Builtin::MessageBox, [&](HWND box) {
    Origin o = ScreenOrigin(Widget(box));
    Shot shot(Screenshot("msgbox"));
    if (shot.Loaded()) {
      // The symbol's 32 x 32 disc at (12, 12): left of its mark; the face beside it.
      disc = shot.At(o, 18, 28);
      face = shot.At(o, 4, 4);
    }
    ::EndDialog(box, IDOK);
  });
  AfxMessageBox("Question?", MB_OKCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(disc, 0x1F5FB4u);
  EXPECT_EQ(face, 0xF0F0F0u);
}

}  // namespace
}  // namespace gtktest
