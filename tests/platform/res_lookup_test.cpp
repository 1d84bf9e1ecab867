// Resource look-up: the test set, misses, the framework's own strings, string formatting.
#include <gtest/gtest.h>

#include "platform/base/cstring.h"
#include "platform/base/lasterror.h"
#include "platform/res/res.h"
#include "platform/test/reset.h"
#include "platform/test/resources.h"

namespace {

// Checks how strings, dialogs and icons are found by number, and how table strings are filled with
// arguments. The fixture installs the small set below before each test, and Reset takes it away
// again. Some tests call Reset halfway to see the framework's own strings without the set in front
// of them.
constexpr plat::res::StringEntry kStrings[] = {
    {57344, "カルデナ Online HD インストーラー Ver.1.5"},
    {10304, "エラー %d:%d"},
    {61714, "範囲 %1-%2"},  // a set may replace a framework string
};
constexpr plat::res::DialogItem kItems[] = {
    {1003, plat::res::ControlClass::Button, 0x50010000, 0, "次へ(&>)", 193, 267, 50, 14, 0},
};
constexpr plat::res::DialogTemplate kDialogs[] = {
    {102, 0x40000000, 0, "", "ＭＳ Ｐゴシック", 9, 0, 0, 240, 200, kItems},
};
constexpr std::byte kPng[] = {std::byte{0x89}, std::byte{'P'}};
constexpr plat::res::IconEntry kIcons[] = {{128, "main", kPng}};
constexpr plat::res::ResourceSet kSet{kStrings, kDialogs, kIcons};

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::UseResources(kSet); }
  void TearDown() override { plat::test::Reset(); }
};

TEST_F(ResourcesTest, FindsWhatTheSetHolds) {
  EXPECT_STREQ(plat::res::FindString(57344), "カルデナ Online HD インストーラー Ver.1.5");
  const plat::res::DialogTemplate* dialog = plat::res::FindDialog(102);
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->items.size(), 1u);
  EXPECT_EQ(dialog->items[0].id, 1003u);
  ASSERT_NE(plat::res::FindIcon(128), nullptr);
  EXPECT_EQ(plat::res::FindIcon(128)->png.size(), 2u);
}

TEST_F(ResourcesTest, MissesAnswerNullWithResourceNotFound) {
  // The look-ups run while this array is being built, before the loop checks them.
  struct Miss {
    const char* what;
    bool found;
  } misses[] = {
      {"string", plat::res::FindString(4242) != nullptr},
      {"dialog", plat::res::FindDialog(4242) != nullptr},
      {"icon", plat::res::FindIcon(4242) != nullptr},
  };
  for (const Miss& m : misses) EXPECT_FALSE(m.found) << m.what;
  // Repeated so that the error read next comes from this miss and not from the checks in between.
  plat::res::FindIcon(4242);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // Starts with text in it to show that a failed load empties the string instead of keeping the
  // old value.
  CString text("old");
  EXPECT_FALSE(text.LoadString(4242));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(text.LoadString(57344));
  // Left counts bytes: the four kana take three bytes each in UTF-8, which makes 12.
  EXPECT_EQ(text.Left(12), "カルデナ");
}

TEST_F(ResourcesTest, FrameworkStringsStayBesideTheSet) {
  EXPECT_STREQ(plat::res::FindString(plat::res::kIdsParseUnsigned), "正の整数を入力してください。");
  // The set's entry 61714 hides the framework string with the same number until the reset below.
  EXPECT_STREQ(plat::res::FindString(plat::res::kIdsParseIntRange), "範囲 %1-%2");
  plat::test::Reset();
  EXPECT_STREQ(plat::res::FindString(plat::res::kIdsParseIntRange), "%1 から %2 までの整数を入力してください。");
  EXPECT_EQ(plat::res::FindString(10304), nullptr);  // the test set is gone
}

TEST_F(ResourcesTest, FormatsFromTheStringTable) {
  CString text;
  // The number selects the format text "エラー %d:%d", which is then filled with -186 and 3.
  text.Format(10304u, -186, 3);
  EXPECT_EQ(text, "エラー -186:3");
  // Drops the set, whose shorter range text would otherwise be used below.
  plat::test::Reset();
  AfxFormatString2(text, plat::res::kIdsParseIntRange, "1", "65535");
  EXPECT_EQ(text, "1 から 65535 までの整数を入力してください。");
  AfxFormatString1(text, plat::res::kIdsFileException, "a.dat");
  EXPECT_EQ(text, "ファイル a.dat の処理中にエラーが発生しました。");
  // A percent sign without a digit after it stays, and so does a placeholder without an argument:
  // %1 gives x, the lone % is kept, %2 gives y, and %3 is left as it is.
  EXPECT_EQ(plat::FormatPlaceholders("%1%%2%3", {"x", "y"}), "x%y%3");
}

}  // namespace
