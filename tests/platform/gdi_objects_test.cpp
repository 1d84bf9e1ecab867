// Fonts, brushes and the recording device context: the font record a template gives, a bold copy
// seen in the trace, what deleting does, the pattern brush's bytes and the recorded calls.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/framework.h"
#include "platform/gdi/objects.h"
#include "platform/test/resources.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"

namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

// Creates dialogs from small templates to see which font their controls get, then follows fonts
// and brushes through copying, wrapping and deleting, and ends with the calls a plain CDC records.
// The lookups in plat::gdi tell whether a handle is still alive and what it was made from, and the
// count of live objects shows what a step made or released. A wrapper from FromHandle shares a
// handle without owning it, so deleting is left to the object that made the font.
constexpr DialogItem kPaneItems[] = {
    {1004, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "title", 35, 7, 197, 8, 0},
    {1005, ControlClass::Static, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, "subtitle", 37, 19, 195, 8, 0},
};
// The second template exists for its long face name and its other point size; it needs no
// controls.
constexpr DialogTemplate kDialogs[] = {
    {136, WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, "", "ＭＳ Ｐゴシック", 9, 0, 0, 239, 35, kPaneItems},
    {137, WS_POPUP | DS_SETFONT, 0, "", "A face name that is longer than thirty-one bytes", 12, 0, 0, 50, 20, {}},
};
const plat::res::ResourceSet kSet{{}, kDialogs, {}};

using Gdi = plat::test::UiFixture;

TEST_F(Gdi, TemplateFontIsItsFaceInPixelsAtNormalWeight) {
  plat::test::UseResources(kSet);
  CDialog pane(136, nullptr);
  ASSERT_TRUE(pane.Create(136, nullptr));
  LOGFONT font{};
  ASSERT_EQ(pane.GetDlgItem(1004)->GetFont()->GetLogFont(&font), static_cast<int>(sizeof font));
  // 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels. The minus sign marks a character
  // height, not a cell height.
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_STREQ(font.lfFaceName, "ＭＳ Ｐゴシック");
  // Every control has the dialog's font.
  EXPECT_EQ(pane.GetDlgItem(1005)->GetFont()->m_hObject, pane.GetFont()->m_hObject);

  CDialog small(137, nullptr);
  ASSERT_TRUE(small.Create(137, nullptr));
  ASSERT_GT(small.GetFont()->GetLogFont(&font), 0);
  // 12 points make 12 * 96 / 72 = 16 pixels.
  EXPECT_EQ(font.lfHeight, -16);
  // The field has 32 bytes, one of them for the terminator, so a longer name is cut.
  EXPECT_EQ(std::strlen(font.lfFaceName), 31u);
  EXPECT_EQ(std::string(font.lfFaceName), std::string("A face name that is longer than thirty-one bytes").substr(0, 31));
}

TEST_F(Gdi, BoldCopyOfTheFontShowsBoldInTheTrace) {
  plat::test::UseResources(kSet);
  CDialog pane(136, nullptr);
  ASSERT_TRUE(pane.Create(136, nullptr));
  PumpUntilIdle();
  // As the header pane does: the title's font copied with weight 700.
  CWnd* title = pane.GetDlgItem(1004);
  LOGFONT font{};
  title->GetFont()->GetLogFont(&font);
  // Only the weight differs; height and face stay those of the dialog's font.
  font.lfWeight = FW_BOLD;
  CFont bold;
  ASSERT_TRUE(bold.CreateFontIndirect(&font));
  title->SetFont(&bold);
  PumpUntilIdle();
  std::map<int, bool> last;
  // The trace also holds lines from before the change. Later lines overwrite earlier ones for the
  // same control, so the map ends with the latest state.
  for (const auto& line : plat::test::TraceOf("ctl")) last[line["id"].get<int>()] = line["bold"].get<bool>();
  EXPECT_TRUE(last[1004]);
  EXPECT_FALSE(last[1005]);
  // The local font is destroyed before pane, being declared after it, so the window has to go
  // first while its title still uses that font.
  pane.DestroyWindow();
}

TEST_F(Gdi, DeletingForgetsTheObjectButNeverAStockBrush) {
  // Later counts are compared with this one, since other objects may already be alive.
  const std::size_t before = plat::gdi::LiveObjectCount();
  {
    plat::test::UseResources(kSet);
    CDialog pane(136, nullptr);
    ASSERT_TRUE(pane.Create(136, nullptr));
    EXPECT_EQ(plat::gdi::LiveObjectCount(), before + 1);  // the template's font
    CFont* wrapper = pane.GetFont();
    ASSERT_NE(wrapper, nullptr);
    pane.DestroyWindow();
    EXPECT_EQ(plat::gdi::LiveObjectCount(), before);
    // The wrapper still holds the old handle value, but no font is found under it any more.
    EXPECT_EQ(CFont::FromHandle(static_cast<HFONT>(wrapper->m_hObject)), nullptr);
  }
  LOGFONT record{};
  record.lfWeight = FW_BOLD;
  HFONT font = CreateFontIndirectA(&record);
  EXPECT_TRUE(plat::gdi::FontIsBold(font));
  EXPECT_TRUE(DeleteObject(font));
  // A handle that was already deleted is reported as a failure.
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_EQ(plat::gdi::FontRecord(font), nullptr);

  HBRUSH stock = GetSysColorBrush(COLOR_WINDOW);
  EXPECT_EQ(plat::gdi::BrushColor(stock), std::optional<COLORREF>(0xFFFFFF));
  EXPECT_FALSE(DeleteObject(stock));
  // The refused deletion left the brush in place, under the same handle.
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), stock);
  EXPECT_EQ(plat::gdi::LiveObjectCount(), before);
}

TEST_F(Gdi, AWrapperNeverDeletesTheFontItWraps) {
  CFont owner;
  LOGFONT record{};
  ASSERT_TRUE(owner.CreateFontIndirect(&record));
  CFont* wrapper = CFont::FromHandle(owner);
  ASSERT_NE(wrapper, nullptr);
  // Asking again for the same handle gives the same wrapper, not a second one.
  EXPECT_EQ(CFont::FromHandle(owner), wrapper);
  EXPECT_NE(plat::gdi::FontRecord(owner), nullptr);
  // The owner's deletion ends the font for the wrapper as well.
  EXPECT_TRUE(owner.DeleteObject());
  EXPECT_EQ(CFont::FromHandle(static_cast<HFONT>(wrapper->m_hObject)), nullptr);
}

TEST_F(Gdi, SystemColours) {
  struct Case {
    int index;
    DWORD colour;
  };
  for (Case c : {Case{COLOR_WINDOW, 0xFFFFFF}, Case{COLOR_WINDOWTEXT, 0}, Case{COLOR_BTNFACE, 0xF0F0F0},
                 Case{COLOR_3DSHADOW, 0xA0A0A0}, Case{COLOR_3DHILIGHT, 0xFFFFFF}})
    EXPECT_EQ(GetSysColor(c.index), c.colour) << c.index;
  // Red goes into the lowest byte, so the three values appear in reverse order in the number.
  EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
  // An index without a colour ends the process with a message that names it, instead of returning
  // some default.
  EXPECT_DEATH(GetSysColor(2), "GetSysColor index 2");
}

TEST_F(Gdi, SolidAndPatternBrushesKeepWhatTheyWereMadeFrom) {
  CBrush solid(RGB(1, 2, 3));
  EXPECT_EQ(plat::gdi::BrushColor(solid), std::optional<COLORREF>(RGB(1, 2, 3)));

  // An 8 x 8 one-bit bitmap: header, two colours, eight rows of four bytes; then bytes that are
  // not part of it.
  std::vector<BYTE> packed(120, 0xEE);
  // Writes the lowest byte first, the order in which the bitmap header stores its numbers.
  auto put32 = [&](std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) packed[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, 8);
  put32(8, 8);
  packed[12] = 1;
  packed[13] = 0;
  packed[14] = 1;
  packed[15] = 0;
  put32(16, 0);  // uncompressed
  // Zero colours used stands for the full table of the bit depth, here two entries of four bytes.
  put32(32, 0);
  CBrush pattern;
  ASSERT_TRUE(pattern.CreateDIBPatternBrush(packed.data(), 0));
  const std::vector<BYTE>* kept = plat::gdi::BrushPattern(pattern);
  ASSERT_NE(kept, nullptr);
  // Each row of 8 bits fills one byte and is padded to four, so 80 of the 120 bytes belong to the
  // bitmap.
  EXPECT_EQ(*kept, std::vector<BYTE>(packed.begin(), packed.begin() + 40 + 8 + 32));
  // A pattern has no single colour to report.
  EXPECT_EQ(plat::gdi::BrushColor(pattern), std::nullopt);

  put32(0, 12);  // a header too small
  CBrush refused;
  EXPECT_FALSE(refused.CreateDIBPatternBrush(packed.data(), 0));
  EXPECT_FALSE(refused.CreateDIBPatternBrush(nullptr, 0));
}

TEST_F(Gdi, RecordingContextListsItsCallsInOrder) {
  CDC dc;
  EXPECT_EQ(CDC::FromHandle(dc), &dc);
  CBrush brush(RGB(9, 9, 9));
  RECT band{0, 51, 360, 53};
  dc.Draw3dRect(&band, GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT));
  dc.FillSolidRect(0, 0, 360, 51, GetSysColor(COLOR_WINDOW));
  // The setters answer the value they replace, so these two lines also check the starting state:
  // opaque background and black text.
  EXPECT_EQ(dc.SetBkMode(TRANSPARENT), OPAQUE);
  EXPECT_EQ(dc.SetTextColor(RGB(1, 0, 0)), 0u);
  // No brush was selected before, so the answer is null, yet the call is recorded as the fifth.
  EXPECT_EQ(dc.SelectObject(&brush), nullptr);
  ASSERT_EQ(dc.Calls().size(), 5u);
  // std::get throws if the entry is of another kind, so each index also checks the order.
  auto d3 = std::get<plat::gdi::Draw3dRectCall>(dc.Calls()[0]);
  EXPECT_EQ(d3.rect.top, 51);
  EXPECT_EQ(d3.topLeft, 0xA0A0A0u);
  EXPECT_EQ(d3.bottomRight, 0xFFFFFFu);
  auto fill = std::get<plat::gdi::FillSolidRectCall>(dc.Calls()[1]);
  EXPECT_EQ(fill.rect.right, 360);
  EXPECT_EQ(fill.rect.bottom, 51);
  EXPECT_EQ(fill.color, 0xFFFFFFu);
  EXPECT_EQ(std::get<plat::gdi::SetBkModeCall>(dc.Calls()[2]).mode, TRANSPARENT);
  EXPECT_EQ(std::get<plat::gdi::SetTextColorCall>(dc.Calls()[3]).color, RGB(1, 0, 0));
  EXPECT_EQ(std::get<plat::gdi::SelectObjectCall>(dc.Calls()[4]).handle, brush.m_hObject);
  // Passing a null brush still answers the one selected before.
  EXPECT_EQ(dc.SelectObject(static_cast<CBrush*>(nullptr)), CBrush::FromHandle(brush));
}

}  // namespace
