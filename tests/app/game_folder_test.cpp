// The game folder is the registry value "GameFolder", REG_SZ only, below 260 bytes.
#include <string>
#include <vector>

#include "app/app_fixture.h"

namespace {

// Stores one registry value per case under the current user's key and checks what GetGameFolder
// makes of it. The type and the exact bytes come from the case table, so a terminator is there
// only when WithTerminator added it. TearDown deletes the key, which keeps one case's value from
// reaching the next.
constexpr char kKey[] = "Software\\BRELSTONE\\Kardena Online HD";

struct GameFolderCase {
  const char* name;
  DWORD type;       // 0: no value at all
  std::string data; // the exact bytes stored
  bool found;
  std::string folder;
};

class GameFolder : public ::testing::TestWithParam<GameFolderCase> {
 protected:
  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, kKey); }
};

std::string WithTerminator(std::string text) {
  // The terminator becomes part of the string's size, so it is counted in the length given to the
  // registry.
  text.push_back('\0');
  return text;
}

TEST_P(GameFolder, IsReadAsTheTypeAllows) {
  const GameFolderCase& c = GetParam();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  if (c.type != 0) {
    ASSERT_EQ(RegSetValueExA(key, "GameFolder", 0, c.type,
                             reinterpret_cast<const BYTE*>(c.data.data()),
                             static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);

  // Starting from a non-empty text shows that a failed lookup clears the result and does not leave
  // the old folder in it.
  CString folder = "stale";
  EXPECT_EQ(GetVerovivApp()->GetGameFolder(folder) != FALSE, c.found);
  EXPECT_EQ(std::string(folder), c.folder);
}

// The limit counts the terminator: 258 + 1 = 259 bytes are accepted, 259 + 1 = 260 are refused.
const std::string k258(258, 'g');
const std::string k259(259, 'g');

INSTANTIATE_TEST_SUITE_P(
    Cases, GameFolder,
    ::testing::Values(
        GameFolderCase{"TextValue", REG_SZ, WithTerminator("C:\\Games\\カルデナ"), true,
                       "C:\\Games\\カルデナ"},
        GameFolderCase{"TextWithoutTerminator", REG_SZ, "C:\\G", true, "C:\\G"},
        GameFolderCase{"EmptyText", REG_SZ, WithTerminator(""), false, ""},
        GameFolderCase{"ExpandableText", REG_EXPAND_SZ, WithTerminator("C:\\G"), false, ""},
        GameFolderCase{"NumberValue", REG_DWORD, std::string("\x01\0\0\0", 4), false, ""},
        GameFolderCase{"Missing", 0, "", false, ""},
        GameFolderCase{"Of259BytesWithItsTerminator", REG_SZ, WithTerminator(k258), true, k258},
        GameFolderCase{"Of260BytesIsRefused", REG_SZ, WithTerminator(k259), false, ""},
        GameFolderCase{"LongerIsRefused", REG_SZ, WithTerminator(std::string(600, 'g')), false,
                       ""}),
    [](const ::testing::TestParamInfo<GameFolderCase>& info) { return info.param.name; });

TEST(GameFolderKey, MissingKeyGivesNoFolder) {
  // Here the key itself is absent, whereas the Missing case creates the key without the value.
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  CString folder = "stale";
  EXPECT_FALSE(GetVerovivApp()->GetGameFolder(folder));
  EXPECT_TRUE(folder.IsEmpty());
}

}  // namespace
