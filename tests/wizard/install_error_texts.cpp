// The text of an install result: kind, code and detail turned into a string of the string table.
#include <gtest/gtest.h>

#include "platform/test/reset.h"
#include "platform/test/resources.h"
#include "resources/resources.h"
#include "wizard/install_error.h"

namespace {

// Runs FormatInstallError against the installer's string table and compares both the text and the
// BOOL it gives back. Text() starts from an empty CString, so an empty result stands for a code
// without text, which the sweep over kind 1 relies on. The test for untouched output starts from a
// filled string instead and calls the function directly. The resources are set before each test
// and the platform state is reset after it.
class InstallErrorText : public ::testing::Test {
 protected:
  void SetUp() override { plat::test::UseResources(resources::InstallerResources()); }
  void TearDown() override { plat::test::Reset(); }
  static std::string Text(LONG kind, LONG code, LONG detail, BOOL* result = nullptr) {
    CString text;
    const BOOL answer = FormatInstallError(text, kind, code, detail);
    if (result != nullptr) *result = answer;
    return text.GetString();
  }
};

TEST_F(InstallErrorText, PlaceholdersAreFilledWithCodeAndDetail) {
  struct Row {
    LONG kind, code, detail;
    std::string text;
  };
  // Each text picks its own numbers: -296 shows only the detail (-1), -97 only the code, -293 both
  // as -293:404, and -180 neither. Kind 2 shows the detail and ignores the code, so code -123 with
  // detail 0 gives (0).
  const Row rows[] = {
      {1, -296, -1,
       "ファイルのダウンロードが正常に行われなかったため、これ以上続けられません(-1)。\nWindowsを再起動してから、もう一度やり直してみてください"},
      {1, -293, 404,
       "ファイルのダウンロードが正常に行われなかったため、これ以上続けられません(-293:404)。\n通信環境をご確認の上、しばらくしてからもう一度やり直してみてください"},
      {1, -180, 3, "スターターが正しくインストールされていません。\n再インストールを行ない、もう一度やり直してみてください"},
      {1, -500, 3, "インストール情報が正しくありません。\n一度アンインストールを行ない、もう一度やり直してみてください"},
      {1, -97, 1,
       "致命的なエラーが発生したため、これ以上処理を続けられません(-97)。\nWindowsを再起動してから、もう一度やり直してみてください"},
      {1, -300, 183,
       "インストール済みファイルのチェック中に致命的なエラーが発生したため、これ以上続けられません(183)。\nファイルシステムに異常がないかご確認の上、もう一度やり直してみてください"},
      {1, -185, 9,
       "メモリ不足のため、最新のファイル情報が取得できませんでした(-185)。\n他のアプリケーションを終了してから、もう一度やり直してみてください"},
      {1, -377, 80,
       "インストール先にサブフォルダを作れないため、インストール処理を中断します(-377:80)。\nフォルダへのアクセス権があるか、インストール先に同一名のファイルが存在していないかご確認の上、もう一度やり直してみてください"},
      {2, -123, 0, "サーバとの接続に失敗しました(0)。しばらくしてからもう一度やり直してみてください"},
      {2, 0, 10061, "サーバとの接続に失敗しました(10061)。しばらくしてからもう一度やり直してみてください"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    BOOL result = FALSE;
    EXPECT_EQ(Text(r.kind, r.code, r.detail, &result), r.text);
    EXPECT_TRUE(result);
  }
}

// The codes of kind 1 that have no text: everything outside these ranges has one.
bool HasNoText(LONG code) {
  // Both ends of a pair are inclusive, so the gaps between pairs are the codes with text: -600 to
  // -598 lie between the first two.
  const std::pair<LONG, LONG> without[] = {
      {-700, -601}, {-597, -501}, {-495, -495}, {-493, -401}, {-368, -301}, {-299, -298},
      {-283, -201}, {-199, -199}, {-179, -101}, {-92, 0},
  };
  for (const auto& [low, high] : without)
    if (code >= low && code <= high) return true;
  return false;
}

TEST_F(InstallErrorText, EveryCodeOfKindOneHasTextExactlyWhereListed) {
  for (LONG code = -700; code <= 0; ++code) {
    SCOPED_TRACE(code);
    BOOL result = FALSE;
    const std::string text = Text(1, code, 77, &result);
    // A code without text still returns TRUE; only the empty string tells it apart.
    EXPECT_TRUE(result);
    EXPECT_EQ(text.empty(), HasNoText(code));
  }
}

// A code without text, and a kind other than 1 or 2, leave the caller's text as it was.
TEST_F(InstallErrorText, NoTextLeavesTheOutputUntouched) {
  struct Row {
    LONG kind, code;
    BOOL result;
  };
  // -296 has a text under kind 1, so its FALSE rows show that the refusal comes from the kind.
  const Row rows[] = {{1, -199, TRUE}, {1, -299, TRUE}, {1, -101, TRUE}, {0, -296, FALSE}, {3, -296, FALSE}, {-1, 0, FALSE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind * 1000 + r.code);
    CString text("before");
    EXPECT_EQ(FormatInstallError(text, r.kind, r.code, 5), r.result);
    EXPECT_EQ(text, "before");
  }
}

// Texts without placeholders are taken as they stand: a "%" in them would stay.
TEST_F(InstallErrorText, TextsWithoutPlaceholdersAreNotFormatted) {
  // Both strings hold %d, but only the one for -296 is formatted with the detail.
  const plat::res::StringEntry strings[] = {{10407, "100% stopped %d"}, {10404, "detail %d"}};
  const plat::res::ResourceSet set{strings, {}, {}};
  plat::test::UseResources(set);
  EXPECT_EQ(Text(1, -286, 4), "100% stopped %d");
  EXPECT_EQ(Text(1, -296, 4), "detail 4");
}

}  // namespace
