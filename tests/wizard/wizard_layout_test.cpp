// The frame's client area is the wizard laid out around its tallest and widest page.
#include "wizard/wizard_fixture.h"

namespace {

// The result is in screen coordinates, while ClientRect always starts at 0, 0.
CRect WindowRect(HWND hwnd) {
  CRect rect;
  ::GetWindowRect(hwnd, &rect);
  return rect;
}

CRect ClientRect(HWND hwnd) {
  CRect rect;
  ::GetClientRect(hwnd, &rect);
  return rect;
}

// A child's rectangle in its parent's client coordinates.
CRect PlaceIn(HWND parent, HWND child) {
  // ScreenToClient converts one point at a time. The casts work because left and top, then right
  // and bottom, lie side by side in the rectangle like the x and y of a POINT.
  CRect rect = WindowRect(child);
  ::ScreenToClient(parent, reinterpret_cast<POINT*>(&rect.left));
  ::ScreenToClient(parent, reinterpret_cast<POINT*>(&rect.right));
  return rect;
}

TEST_F(WizardTest, FrameClientIsTheWizard) {
  EXPECT_EQ(ClientRect(frame->GetSafeHwnd()), CRect(0, 0, 360, 300));
  // The frame adds 6 to the width and 26 to the height. The position is centred on 1280 by 1024:
  // 457 + 366 / 2 = 640 and 349 + 326 / 2 = 512.
  EXPECT_EQ(WindowRect(frame->GetSafeHwnd()), CRect(457, 349, 457 + 366, 349 + 326));
  EXPECT_EQ(PlaceIn(frame->GetSafeHwnd(), Wizard().GetSafeHwnd()), CRect(0, 0, 360, 300));
}

// Pages end at y 256 and the row starts 11 below, at 267. Next and Finish have the same rectangle,
// so they must not be visible together.
TEST_F(WizardTest, ButtonRowMovesBelowTheTallestPage) {
  HWND wizard = Wizard().GetSafeHwnd();
  EXPECT_EQ(PlaceIn(wizard, Button(1002)), CRect(117, 267, 117 + 75, 267 + 21));
  EXPECT_EQ(PlaceIn(wizard, Button(1003)), CRect(193, 267, 193 + 75, 267 + 21));
  EXPECT_EQ(PlaceIn(wizard, Button(1006)), CRect(193, 267, 193 + 75, 267 + 21));
  EXPECT_EQ(PlaceIn(wizard, Button(2)), CRect(274, 267, 274 + 75, 267 + 21));
}

TEST_F(WizardTest, PaneSpansTheWidthAndNarrowPagesAreCentred) {
  HWND wizard = Wizard().GetSafeHwnd();
  EXPECT_EQ(PlaceIn(wizard, Wizard().GetFramePane().GetSafeHwnd()), CRect(0, 0, 360, 53));
  // The install page (240 units) is the widest; the 239-unit pages sit at (360 - 359) / 2.
  EXPECT_EQ(PlaceIn(wizard, Wizard().GetInstallPage().GetSafeHwnd()), CRect(0, 53, 360, 256));
  // The division is in whole pixels, so (360 - 359) / 2 is 0 and the spare pixel is left at the
  // right edge.
  EXPECT_EQ(PlaceIn(wizard, Wizard().GetCurrentPage()->GetSafeHwnd()), CRect(0, 53, 359, 256));
}

TEST_F(WizardTest, WindowHasOnlyTheMoveCommand) {
  // FALSE asks for the window's own copy of the system menu; TRUE would reset it to the default
  // one.
  CMenu* menu = frame->GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetMenuItemCount(), 1);
  EXPECT_EQ(menu->GetMenuItemID(0), static_cast<UINT>(SC_MOVE));
  EXPECT_EQ(frame->GetStyle() & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
  EXPECT_EQ(::GetMenu(frame->GetSafeHwnd()), nullptr);
  EXPECT_EQ(Text(frame->GetSafeHwnd()), "カルデナ Online HD インストーラー Ver.1.5");
}

}  // namespace
