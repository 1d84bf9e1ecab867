// What a drawing presenter paints of a window: the background that WM_ERASEBKGND draws on a
// recording DC and the colours WM_CTLCOLOR gives each static.
#include <gtest/gtest.h>

#include <variant>

#include "platform/framework.h"
#include "platform/present/paint_window.h"
#include "platform/test/resources.h"
#include "platform/test/ui_fixture.h"

namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The button stands between the two statics, so the test can tell that it is skipped and that the
// statics keep their order.
constexpr DialogItem kItems[] = {
    {1004, ControlClass::Static, kChild | SS_LEFT, 0, "Title", 35, 7, 197, 8, 0},
    {1, ControlClass::Button, kChild | BS_PUSHBUTTON, 0, "OK", 35, 20, 50, 12, 0},
    {1005, ControlClass::Static, kChild | SS_LEFT, 0, "Subtitle", 37, 19, 195, 8, 0},
};
// In pixels each unit counts one and a half, with halves rounded up: 240 by 35 becomes 360 by 53.
constexpr DialogTemplate kDialogs[] = {
    {136, WS_CHILD | WS_VISIBLE | DS_CONTROL, 0, "", "Face", 9, 0, 0, 240, 35, kItems},
};
const plat::res::ResourceSet kSet{{}, kDialogs, {}};

// As the wizard's header pane: white over an etched line, statics on a white brush, the subtitle grey.
class Pane : public CDialog {
 public:
  Pane() : CDialog(136, nullptr) {}
  CBrush white;
  // The etched line is recorded first and the fill second, and the test relies on that order. With
  // a client height of 53 the line takes rows 51 to 53. Lowering the bottom by 2 then ends the
  // white band at 51, so the fill does not cover the line. TRUE reports the background as erased.
  BOOL OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    dc->Draw3dRect(client.left, client.bottom - 2, client.Width(), 2, GetSysColor(COLOR_3DSHADOW),
                   GetSysColor(COLOR_3DHILIGHT));
    client.bottom -= 2;
    dc->FillSolidRect(&client, GetSysColor(COLOR_WINDOW));
    return TRUE;
  }
  // Only statics get the white brush; other kinds go to the base class. The text colour is set for
  // 1005 alone, which is why the record of 1004 has none.
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    if (kind != CTLCOLOR_STATIC) return CDialog::OnCtlColor(dc, wnd, kind);
    dc->SetBkMode(TRANSPARENT);
    if (wnd->GetDlgCtrlID() == 1005) dc->SetTextColor(RGB(0x60, 0x60, 0x60));
    // Created at the first request and reused afterwards. The Pane owns the brush, so the returned
    // handle stays valid as long as the dialog object does.
    if (white.GetSafeHandle() == nullptr) white.CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    return static_cast<HBRUSH>(white.GetSafeHandle());
  }
  DECLARE_MESSAGE_MAP()
};
// The handlers are not virtual overrides. They are reached through these entries, and without them
// the Pane would paint like a plain dialog.
BEGIN_MESSAGE_MAP(Pane, CDialog)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

class PaintWindowTest : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
    frame_ = new CFrameWnd;
    ASSERT_TRUE(frame_->LoadFrame(0, WS_CLIPCHILDREN | WS_SYSMENU));
  }
  CFrameWnd* frame_ = nullptr;
};

TEST_F(PaintWindowTest, PaneRecordsItsBandEtchedLineAndStaticColours) {
  Pane pane;
  ASSERT_TRUE(pane.Create(136, frame_));
  plat::DrawList list = plat::PaintWindow(pane.GetSafeHwnd());
  EXPECT_TRUE(list.erased);
  ASSERT_EQ(list.background.size(), 2u);
  // get_if gives null when the recorded call is of another kind, so each pointer is asserted
  // before its fields are read.
  const auto* etch = std::get_if<plat::gdi::Draw3dRectCall>(&list.background[0]);
  ASSERT_NE(etch, nullptr);
  EXPECT_EQ(etch->rect.top, 51);
  EXPECT_EQ(etch->rect.bottom, 53);
  EXPECT_EQ(etch->rect.right, 360);
  EXPECT_EQ(etch->topLeft, 0xA0A0A0u);
  EXPECT_EQ(etch->bottomRight, 0xFFFFFFu);
  const auto* band = std::get_if<plat::gdi::FillSolidRectCall>(&list.background[1]);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(band->rect.bottom, 51);
  EXPECT_EQ(band->color, 0xFFFFFFu);

  // Only the statics are asked, in child order; the button is not.
  ASSERT_EQ(list.statics.size(), 2u);
  EXPECT_EQ(list.statics[0].control, pane.GetDlgItem(1004)->GetSafeHwnd());
  EXPECT_EQ(list.statics[1].control, pane.GetDlgItem(1005)->GetSafeHwnd());
  for (const plat::StaticPaint& s : list.statics) {
    EXPECT_TRUE(s.transparent);
    EXPECT_EQ(s.brushColor, std::optional<COLORREF>(0xFFFFFF));
  }
  EXPECT_FALSE(list.statics[0].textColor.has_value());
  EXPECT_EQ(list.statics[1].textColor, std::optional<COLORREF>(0x606060));
}

// Uses the same template without the Pane's handlers, so what differs from the test above comes
// from those handlers alone.
TEST_F(PaintWindowTest, PlainDialogAndMissingWindowPaintNothing) {
  CDialog plain(136, nullptr);
  ASSERT_TRUE(plain.Create(136, frame_));
  plat::DrawList list = plat::PaintWindow(plain.GetSafeHwnd());
  EXPECT_TRUE(list.background.empty());
  ASSERT_EQ(list.statics.size(), 2u);
  // The default answer: the dialog face, painted opaque.
  EXPECT_FALSE(list.statics[0].transparent);
  EXPECT_EQ(list.statics[0].brushColor, std::optional<COLORREF>(0xF0F0F0));

  // Copied before the destruction, since the dialog object gives up its handle with the window.
  // PaintWindow must answer a handle whose window is gone with an empty list.
  HWND gone = plain.GetSafeHwnd();
  plain.DestroyWindow();
  plat::DrawList none = plat::PaintWindow(gone);
  EXPECT_FALSE(none.erased);
  EXPECT_TRUE(none.background.empty());
  EXPECT_TRUE(none.statics.empty());
}

}  // namespace
