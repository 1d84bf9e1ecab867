// The built-in Game Explorer helper: the pseudo-module only for an existing helper file, its three
// functions, and what they record in the registry store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/profile/registry_calls.h"
#include "platform/shell/game_explorer.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Loads the helper through LoadLibraryA, fetches its functions with GetProcAddress and reads back
// through the registry calls what they stored. SetUp maps drive C to a folder on the host, so a
// file written below c_ is found under a path such as C:\game. A load succeeds only once the
// helper file is there, so the tests write it first; an empty file is enough. The functions take a
// GUID, and its text form names the registry key under which the game and its tasks are then
// looked up.
class GameExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(c_ / "game");
    plat::test::SetDrive('C', c_.string(), plat::DriveKind::Fixed);
  }
  void TearDown() override { plat::test::Reset(); }

  // The text of a REG_SZ value, or "<missing>".
  static std::string Text(const std::string& key, const char* name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<missing>";
    char buffer[512] = {};
    // One byte of the zeroed buffer is held back, so the text is terminated even if the stored
    // value is not.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    LONG result = RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(opened);
    // A failed query, such as for a value that is absent or too long, and a value of another type
    // give the same answer as a key that does not open.
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(buffer) : "<missing>";
  }

  testsupport::TempDir dir_{"gameux"};
  // Initialised from dir_, so it must stay declared after it.
  fs::path c_ = dir_ / "c";
};

TEST_F(GameExplorer, OnlyAnExistingHelperFileLoads) {
  // The name is right, but the file has not been written yet.
  EXPECT_EQ(LoadLibraryA("C:\\game\\GameuxInstallHelper.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  testsupport::WriteFile(c_ / "game" / "GameuxInstallHelper.dll", "");
  testsupport::WriteFile(c_ / "game" / "other.dll", "");
  // A folder that bears the helper's name must not count as the file.
  fs::create_directories(c_ / "folder" / "GameuxInstallHelper.dll");
  EXPECT_EQ(LoadLibraryA("C:\\game\\other.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA("C:\\folder\\GameuxInstallHelper.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

  // The name is matched ignoring case; the file is looked up as Linux names are, exactly.
  EXPECT_EQ(LoadLibraryA("C:\\game\\gameuxinstallhelper.DLL"), nullptr);
  testsupport::WriteFile(c_ / "game" / "gameuxinstallhelper.DLL", "");
  HMODULE module = LoadLibraryA("C:\\game\\gameuxinstallhelper.DLL");
  ASSERT_NE(module, nullptr);
  // Both spellings now exist as separate files, yet they give one and the same module handle.
  EXPECT_EQ(LoadLibraryA("C:\\game\\GameuxInstallHelper.dll"), module);
  EXPECT_NE(GetProcAddress(module, "GenerateGUID"), nullptr);
  EXPECT_NE(GetProcAddress(module, "AddToGameExplorerW"), nullptr);
  EXPECT_NE(GetProcAddress(module, "CreateTaskW"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "RemoveFromGameExplorer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // The address of a local variable is no module handle. It is refused with a code of its own, so
  // a caller can tell a bad handle from an unknown function name.
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&module), "GenerateGUID"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(GameExplorer, GuidsAreRandomVersionFour) {
  testsupport::WriteFile(c_ / "game" / "GameuxInstallHelper.dll", "");
  HMODULE module = LoadLibraryA("C:\\game\\GameuxInstallHelper.dll");
  ASSERT_NE(module, nullptr);
  auto generate = reinterpret_cast<GenerateGUIDFn>(GetProcAddress(module, "GenerateGUID"));
  GUID a{};
  GUID b{};
  ASSERT_EQ(generate(&a), S_OK);
  ASSERT_EQ(generate(&b), S_OK);
  EXPECT_NE(a, b);
  // The top four bits of Data3 hold the version.
  EXPECT_EQ(a.Data3 >> 12, 4);
  // The top two bits must be 10, so this byte lies between 0x80 and 0xBF.
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  const std::string text = plat::shell::GuidText(a);
  // 32 hex digits, four hyphens and two braces.
  EXPECT_EQ(text.size(), 38u);
  EXPECT_EQ(text.front(), '{');
  // The brace is at 0, eight digits at 1 to 8, a hyphen at 9, four digits at 10 to 13 and a hyphen
  // at 14. Index 15 is thus the first digit of the third group, the version again.
  EXPECT_EQ(text[15], '4');
  EXPECT_EQ(generate(nullptr), E_INVALIDARG);
  FreeLibrary(module);
}

TEST_F(GameExplorer, TheGameAndItsTasksAreRecorded) {
  testsupport::WriteFile(c_ / "game" / "GameuxInstallHelper.dll", "");
  HMODULE module = LoadLibraryA("C:\\game\\GameuxInstallHelper.dll");
  ASSERT_NE(module, nullptr);
  auto generate = reinterpret_cast<GenerateGUIDFn>(GetProcAddress(module, "GenerateGUID"));
  auto add = reinterpret_cast<AddToGameExplorerWFn>(GetProcAddress(module, "AddToGameExplorerW"));
  auto task = reinterpret_cast<CreateTaskWFn>(GetProcAddress(module, "CreateTaskW"));

  GUID guid{};
  ASSERT_EQ(generate(&guid), S_OK);
  EXPECT_EQ(add(u"C:\\game\\GDF.dll", u"C:\\game\\", GIS_CURRENT_USER, &guid), S_OK);
  EXPECT_EQ(task(GIS_CURRENT_USER, &guid, 0, 0, u"プレイ", u"C:\\game\\wexogame.url", u""), S_OK);
  // The third and fourth arguments choose the subkey: 0 and 2 are stored under Tasks\0\2.
  EXPECT_EQ(task(GIS_CURRENT_USER, &guid, 0, 2, u"環境設定", u"C:\\game\\kardoHD.exe", u"-e"), S_OK);
  // Null arguments are accepted and read back below as empty text.
  EXPECT_EQ(task(GIS_CURRENT_USER, &guid, 1, 1, u"オンラインマニュアル", u"http://maker.example/krd/", nullptr), S_OK);
  // 2 is no valid third argument. The last check of this test shows that the refused call left no
  // record.
  EXPECT_EQ(task(GIS_CURRENT_USER, &guid, 2, 0, u"x", u"y", u""), E_INVALIDARG);
  EXPECT_EQ(task(7, &guid, 0, 0, u"x", u"y", u""), E_INVALIDARG);
  // The records are read only after the module is freed, so they must not depend on it.
  FreeLibrary(module);

  const std::string key = std::string(plat::shell::kGameExplorerKey) + "\\" + plat::shell::GuidText(guid);
  EXPECT_EQ(Text(key, "DefinitionPath"), "C:\\game\\GDF.dll");
  EXPECT_EQ(Text(key, "InstallFolder"), "C:\\game\\");
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  DWORD scope = 0;
  DWORD size = sizeof scope;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(opened, "Scope", nullptr, &type, reinterpret_cast<BYTE*>(&scope), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  // The value of GIS_CURRENT_USER, stored as a number and not as text.
  EXPECT_EQ(scope, 2u);
  RegCloseKey(opened);

  // The name went in as UTF-16 and comes back through the narrow call as the bytes of this
  // literal.
  EXPECT_EQ(Text(key + "\\Tasks\\0\\0", "Name"), "プレイ");
  EXPECT_EQ(Text(key + "\\Tasks\\0\\0", "Path"), "C:\\game\\wexogame.url");
  EXPECT_EQ(Text(key + "\\Tasks\\0\\0", "Arguments"), "");
  EXPECT_EQ(Text(key + "\\Tasks\\0\\2", "Arguments"), "-e");
  EXPECT_EQ(Text(key + "\\Tasks\\1\\1", "Name"), "オンラインマニュアル");
  EXPECT_EQ(Text(key + "\\Tasks\\1\\1", "Arguments"), "");
  EXPECT_EQ(Text(key + "\\Tasks\\2\\0", "Name"), "<missing>");
}

}  // namespace
