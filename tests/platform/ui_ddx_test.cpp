// Dialog data exchange: number fields with the framework's two messages, the focus on the bad
// field, only the first bad field shown, radios and check boxes both ways.
#include <gtest/gtest.h>

#include <climits>

#include "platform/framework.h"
#include "platform/test/resources.h"
#include "platform/test/script.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"

namespace {

using plat::res::ControlClass;
using plat::res::DialogItem;
using plat::res::DialogTemplate;

constexpr DWORD kEdit = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
// The WS_GROUP on 1030 starts the radio group and the one on 1040 ends it, so the group is 1030 to
// 1032 with indexes 0 to 2. ES_NUMBER on 1013 does not keep the tests from setting other text,
// because text set by code is not filtered.
constexpr DialogItem kItems[] = {
    {1013, ControlClass::Edit, kEdit | ES_NUMBER, 0, "", 10, 10, 40, 14, 0},
    {1014, ControlClass::Edit, kEdit, 0, "", 10, 30, 40, 14, 0},
    {1020, ControlClass::Edit, kEdit, 0, "", 10, 50, 40, 14, 0},
    {1030, ControlClass::Button, kRadio | WS_GROUP | WS_TABSTOP, 0, "a", 60, 10, 40, 10, 0},
    {1031, ControlClass::Button, kRadio, 0, "b", 60, 22, 40, 10, 0},
    {1032, ControlClass::Button, kRadio, 0, "c", 60, 34, 40, 10, 0},
    {1040, ControlClass::Button, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 0, "d", 60, 46,
     40, 10, 0},
};
constexpr DialogTemplate kDialogs[] = {
    {137, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, "Proxy", "Face", 9, 0, 0, 200, 80,
     kItems},
};
// This name becomes the caption of the boxes. The two number messages are not listed here, so
// their texts do not come from this set.
constexpr plat::res::StringEntry kStrings[] = {{57344, "App"}};
const plat::res::ResourceSet kSet{kStrings, kDialogs, {}};

class App : public CWinApp {};

class Fields : public CDialog {
 public:
  Fields() : CDialog(137, nullptr) {}
  UINT port = 0, second = 0;
  // A radio value of -1 stands for no button checked.
  int signedValue = 0, radio = -1, check = 0;
  // Fields 1014 and 1020 join the exchange only on request: 1014 starts empty, and empty text is
  // not a number, so it would fail tests that are about another field.
  bool withSecond = false, withSigned = false;

  // One routine serves both directions; pDX carries which one. When saving, a bad field ends the
  // exchange there, so the order of these lines decides which field is reported first. The range
  // check follows its own DDX_Text directly, because a failed check puts the focus on the field
  // handled last.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 1013, port);
    DDV_MinMaxUInt(pDX, port, 1, 65535);
    if (withSecond) DDX_Text(pDX, 1014, second);
    if (withSigned) DDX_Text(pDX, 1020, signedValue);
    DDX_Radio(pDX, 1030, radio);
    DDX_Check(pDX, 1040, check);
  }
};

class Exchange : public plat::test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    plat::test::UseResources(kSet);
    app.SetAppNameFromResources();
    // Created modeless, so that the tests can call UpdateData themselves without a modal loop
    // running.
    ASSERT_TRUE(fields.Create(137, nullptr));
    fields.ShowWindow(SW_SHOW);
    PumpUntilIdle();
  }
  void TearDown() override {
    // The window goes while the base fixture is still set up.
    fields.DestroyWindow();
    UiFixture::TearDown();
  }
  HWND Field(int id) { return ::GetDlgItem(fields.m_hWnd, id); }
  // Saves with the text in the field; a box shown is answered with OK.
  BOOL SaveWith(int id, const char* text, bool expectBox) {
    ::SetDlgItemTextA(fields.m_hWnd, id, text);
    // The answer is queued before saving because the box opens inside UpdateData. When no box is
    // expected nothing is queued, so a surprise box finds no step to answer it.
    if (expectBox) plat::test::Script({R"({"do":"answer","button":"ok"})"});
    return fields.UpdateData(TRUE);
  }

  App app;
  Fields fields;
};

struct PortCase {
  const char* text;
  bool ok;
  UINT value;      // when ok
  int box;         // string id of the box, 0 for none
  const char* message;
};

class PortField : public Exchange, public ::testing::WithParamInterface<PortCase> {};

// Each case saves one text in 1013 and checks either the stored value and the absence of a box, or
// the whole box and the focus.
TEST_P(PortField, TextIsParsedAndRangeChecked) {
  const PortCase& c = GetParam();
  EXPECT_EQ(SaveWith(1013, c.text, c.box != 0), c.ok ? TRUE : FALSE);
  auto boxes = plat::test::TraceOf("msgbox");
  if (c.box == 0) {
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(fields.port, c.value);
    return;
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["id"], c.box);
  // 0x30 is MB_OK with MB_ICONEXCLAMATION.
  EXPECT_EQ(boxes[0]["type"], "0x30");
  EXPECT_EQ(boxes[0]["caption"], "App");
  EXPECT_EQ(boxes[0]["text"], c.message);
  EXPECT_EQ(boxes[0]["owner"], "137");
  // The focus has to be on the bad field after the box has closed, ready for a correction.
  EXPECT_EQ(::GetFocus(), Field(1013));
}

constexpr const char kPositive[] = "正の整数を入力してください。";
constexpr const char kRange[] = "1 から 65535 までの整数を入力してください。";

// Text that is no number and a number out of range get different messages. 65536 parses but
// exceeds the limit; 4294967296 does not fit in 32 bits and so counts as not parsed. Spaces around
// the digits are accepted, spaces between them are not.
INSTANTIATE_TEST_SUITE_P(Table, PortField,
                         ::testing::Values(PortCase{"", false, 0, 61719, kPositive},
                                           PortCase{"abc", false, 0, 61719, kPositive},
                                           PortCase{"-1", false, 0, 61719, kPositive},
                                           PortCase{" 80 ", true, 80, 0, nullptr},
                                           PortCase{"65535", true, 65535, 0, nullptr},
                                           PortCase{"65536", false, 0, 61714, kRange},
                                           PortCase{"0", false, 0, 61714, kRange},
                                           PortCase{"8 0", false, 0, 61719, kPositive},
                                           PortCase{"4294967296", false, 0, 61719, kPositive}));

TEST_F(Exchange, OnlyTheFirstBadFieldShows) {
  fields.withSecond = true;
  ::SetDlgItemTextA(fields.m_hWnd, 1014, "x");
  // Both fields hold bad text, but SaveWith queues just one answer. The exchange must stop at 1013
  // and never reach 1014.
  EXPECT_FALSE(SaveWith(1013, "y", true));
  EXPECT_EQ(plat::test::TraceOf("msgbox").size(), 1u);
  EXPECT_EQ(::GetFocus(), Field(1013));
}

struct SignedCase {
  const char* text;
  bool ok;
  int value;
};

class SignedField : public Exchange, public ::testing::WithParamInterface<SignedCase> {};

TEST_P(SignedField, AllowsOneSign) {
  // The port is exchanged before the signed field, so it needs a valid text such as 80; otherwise
  // the save would stop there and never get to 1020.
  fields.withSigned = true;
  ::SetDlgItemTextA(fields.m_hWnd, 1013, "80");
  EXPECT_EQ(SaveWith(1020, GetParam().text, !GetParam().ok), GetParam().ok ? TRUE : FALSE);
  if (GetParam().ok) EXPECT_EQ(fields.signedValue, GetParam().value);
  else EXPECT_EQ(::GetFocus(), Field(1020));
}

// The limits of int are accepted and one past the upper limit is refused. A sign must stand
// directly before the digits, so "- 1" fails although outer spaces are fine.
INSTANTIATE_TEST_SUITE_P(Table, SignedField,
                         ::testing::Values(SignedCase{"-5", true, -5}, SignedCase{"+7", true, 7},
                                           SignedCase{" -2147483648 ", true, INT_MIN},
                                           SignedCase{"2147483647", true, INT_MAX}, SignedCase{"2147483648", false, 0},
                                           SignedCase{"--1", false, 0}, SignedCase{"- 1", false, 0}));

TEST_F(Exchange, RadioAndCheckGoBothWays) {
  fields.port = 8080;
  fields.radio = 2;
  fields.check = BST_CHECKED;
  // FALSE copies the members into the controls: index 2 checks the third button, 1030 + 2 = 1032.
  ASSERT_TRUE(fields.UpdateData(FALSE));
  char text[16];
  ::GetDlgItemTextA(fields.m_hWnd, 1013, text, sizeof text);
  EXPECT_STREQ(text, "8080");
  EXPECT_EQ(::IsDlgButtonChecked(fields.m_hWnd, 1032), BST_CHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(fields.m_hWnd, 1030), BST_UNCHECKED);
  EXPECT_EQ(::IsDlgButtonChecked(fields.m_hWnd, 1040), BST_CHECKED);

  ::CheckDlgButton(fields.m_hWnd, 1032, BST_UNCHECKED);
  ::CheckDlgButton(fields.m_hWnd, 1040, BST_UNCHECKED);
  // With no button of the group checked, saving turns the index back into -1. The port text 8080
  // is still in place, so the range check passes.
  ASSERT_TRUE(fields.UpdateData(TRUE));
  EXPECT_EQ(fields.radio, -1);
  EXPECT_EQ(fields.check, BST_UNCHECKED);
  ::CheckDlgButton(fields.m_hWnd, 1031, BST_CHECKED);
  // 1032 was cleared above, so 1031 is the one checked button, at index 1.
  ASSERT_TRUE(fields.UpdateData(TRUE));
  EXPECT_EQ(fields.radio, 1);
}

}  // namespace
