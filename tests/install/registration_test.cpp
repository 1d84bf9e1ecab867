// The version step and the registration step: the Start-menu entries each system gets, the internet
// shortcuts, the installer's own shortcuts removed, the Game Explorer entry with its seven tasks, and
// a whole install with nothing to update that still records and registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "check_support.h"
#include "filelist_writer.h"
#include "install/checker_core.h"
#include "install/post_install_constants.h"
#include "install/registration.h"
#include "install/version_info.h"
#include "platform/fs/disk_space.h"
#include "platform/fs/drive_table.h"
#include "platform/test/com_objects.h"
#include "platform/test/drives.h"
#include "platform/test/faults.h"
#include "platform/test/os_profile.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"
#include "worker_access.h"
#include "worker_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// RegisterInstalledGame and WriteInstalledVersion run here against a temporary tree that stands in
// for drive G:, the Start menu, the desktop and Program Files. Their effects are read back from
// two places: the files in that tree, and the JSON file in which the platform layer keeps the
// registry. The fixture deletes that store and sets up drive and folders before a step runs, since
// the steps find their targets through them. The last test uses no fixture and drives a whole
// worker through a page double, so it does its own preparation and reset.
constexpr char kProfileKey[] = "Software\\BRELSTONE\\Kardena Online HD";
// Compared as a whole file, so an extra key or a plain LF line end would fail. The menu entry and
// wexogame.url in the game folder carry the same bytes.
const std::string kUrlBytes = std::string("[InternetShortcut]\r\nURL=") + kPortalAddress + "\r\n";

// Start-menu entries as they lie in the menu folder.
const char kMenuUrl[] = "カルデナ Online HD.url";
// Shell links end up as .desktop files, while the internet shortcut keeps its .url name.
const char kSettingsEntry[] = "カルデナ Online HD の起動環境設定.desktop";
const char kCheckerEntry[] = "ファイルの確認と修復.desktop";
const char kInstallerEntry[] = "カルデナ Online HD のインストール.desktop";

// XDG_CONFIG_HOME has to be set before this is called, because the path is built straight from
// what getenv returns.
fs::path StorePath() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "starter" / "registry.json"; }

// The keys of the store below the Game Explorer's that hold values, with their values' texts or
// numbers.
std::map<std::string, std::map<std::string, std::string>> GameExplorerKeys() {
  // Key names lose the common prefix, so the game's entry appears as its GUID and a task as the
  // GUID followed by "\Tasks\0\0". A dword becomes decimal text, which lets both kinds of value be
  // compared as strings.
  std::map<std::string, std::map<std::string, std::string>> keys;
  std::ifstream in(StorePath());
  // No store file means nothing was registered; the tests that expect no entry rely on the empty
  // map.
  if (!in) return keys;
  const json store = json::parse(in);
  const std::string prefix = "Software\\starter\\GameExplorer\\";
  for (const auto& [name, values] : store["HKEY_CURRENT_USER"].items()) {
    // Keys without values, such as parents made on the way to a subkey, are left out, so a count
    // of 8 means eight keys with data.
    if (name.rfind(prefix, 0) != 0 || values.empty()) continue;
    auto& out = keys[name.substr(prefix.size())];
    for (const auto& [value, stored] : values.items())
      out[value] = stored.contains("text") ? stored["text"].get<std::string>() : std::to_string(stored["dword"].get<long long>());
  }
  return keys;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry lives in a file that would otherwise bring entries from an earlier test into
    // this one.
    fs::remove(StorePath());
    fs::create_directories(root_ / "g" / "Kardena");
    // The maker's folder has to exist beforehand: the step makes its own folder below it, but not
    // this parent.
    fs::create_directories(root_ / "menu" / "BRELSTONE");
    fs::create_directories(root_ / "desk");
    fs::create_directories(root_ / "pf");
    plat::test::SetDrive('G', (root_ / "g").string(), plat::DriveKind::Fixed);
    plat::test::SetFolder(plat::Folder::Programs, (root_ / "menu").string());
    plat::test::SetFolder(plat::Folder::Desktop, (root_ / "desk").string());
    plat::test::SetFolder(plat::Folder::ProgramFiles, (root_ / "pf").string());
    app_.gameFolder = "G:\\Kardena";
    worker_.SetAppServices(&app_);
  }
  void TearDown() override {
    // No test of this fixture may leave a COM object alive; the count is taken before the platform
    // state is reset.
    EXPECT_EQ(plat::test::LiveComObjects(), 0);
    plat::test::Reset();
  }

  // The version numbers and the WMI answer are set separately, so they can contradict each other.
  // A null wmiVersion makes the query fail. The ASSERT leaves only this helper, so the calling
  // test would go on after a refused profile.
  static void UseSystem(int platformId, int major, int minor, const char* wmiVersion) {
    json os = {{"version", {{"platform", platformId}, {"major", major}, {"minor", minor}}}};
    if (wmiVersion == nullptr)
      os["wmi"] = "fail";
    else
      os["wmi"] = {{"Win32_OperatingSystem", json::array({{{"Caption", "Windows"}, {"Version", wmiVersion}}})}};
    ASSERT_TRUE(plat::test::SetOsProfile(os));
  }

  fs::path MenuFolder() const { return root_ / "menu" / "BRELSTONE" / "カルデナ Online HD"; }
  fs::path Game() const { return root_ / "g" / "Kardena"; }

  testsupport::TempDir root_{"register"};
  // Declared before worker_ and so destroyed after it, which keeps the pointer given to
  // SetAppServices valid for the worker's whole life.
  worker_test::FakeApp app_;
  CCheckerCore worker_;
};

TEST_F(RegistrationTest, StartMenuEntriesPerSystem) {
  struct Case {
    const char* name;
    int platformId, major, minor;
    const char* wmiVersion;  // null: the query fails
    bool url;
    bool links;
  } const cases[] = {
      {"Windows 10", 2, 10, 0, "10.0.19045", true, true},
      {"Windows 7", 2, 6, 1, "6.1.7601", false, false},
      {"Windows XP", 2, 5, 1, "5.1.2600", false, true},
      {"Windows 98", 1, 4, 10, "4.10.2222", false, true},
      {"WMI says 10, the version before Vista", 2, 5, 1, "10.0.19045", true, true},
      {"Windows 10 with a failing query", 2, 10, 0, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries from the previous row would otherwise satisfy this one, or break a row that expects
    // none.
    fs::remove_all(MenuFolder());
    UseSystem(c.platformId, c.major, c.minor, c.wmiVersion);
    ASSERT_EQ(RegisterInstalledGame(worker_), 0);
    ASSERT_TRUE(fs::is_directory(MenuFolder()));
    EXPECT_EQ(fs::exists(MenuFolder() / kMenuUrl), c.url);
    EXPECT_EQ(fs::exists(MenuFolder() / kSettingsEntry), c.links);
    EXPECT_EQ(fs::exists(MenuFolder() / kCheckerEntry), c.links);
    if (c.url) {
      EXPECT_EQ(testsupport::ReadFile(MenuFolder() / kMenuUrl), kUrlBytes);
    }
    if (c.links) {
      const std::string settings = testsupport::ReadFile(MenuFolder() / kSettingsEntry);
      // Exec holds the host path, with program and argument quoted separately, while the X-Starter
      // lines keep the Windows path with doubled backslashes.
      EXPECT_NE(settings.find("Exec=\"" + Game().string() + "/kardoHD.exe\" \"-e\"\n"), std::string::npos) << settings;
      EXPECT_NE(settings.find("X-Starter-Target=G:\\\\Kardena\\\\kardoHD.exe\nX-Starter-Arguments=-e\n"),
                std::string::npos);
      EXPECT_EQ(settings.find("Comment="), std::string::npos);
      const std::string checker = testsupport::ReadFile(MenuFolder() / kCheckerEntry);
      EXPECT_NE(checker.find("Exec=\"" + Game().string() + "/filechecker/filechkHD.exe\"\n"), std::string::npos);
      EXPECT_NE(checker.find("X-Starter-Arguments=\n"), std::string::npos);
    }
    // Unlike the menu entries, this shortcut is expected in every row, whatever the system.
    EXPECT_EQ(testsupport::ReadFile(Game() / "wexogame.url"), kUrlBytes);
  }
}

// The installer's entries must go from both the menu and the desktop although they are read-only.
// The settings entry is read-only too, but is written anew.
TEST_F(RegistrationTest, TheInstallersShortcutsGoAndOldLinksAreReplaced) {
  fs::create_directories(MenuFolder());
  for (const fs::path& file : {MenuFolder() / kInstallerEntry, root_ / "desk" / kInstallerEntry,
                               MenuFolder() / kSettingsEntry}) {
    testsupport::WriteFile(file, "old");
    fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  }
  ASSERT_EQ(RegisterInstalledGame(worker_), 0);
  EXPECT_FALSE(fs::exists(MenuFolder() / kInstallerEntry));
  EXPECT_FALSE(fs::exists(root_ / "desk" / kInstallerEntry));
  // The file held only "old", so finding the section header proves it was replaced.
  EXPECT_NE(testsupport::ReadFile(MenuFolder() / kSettingsEntry).find("[Desktop Entry]"), std::string::npos);
}

// The missing parent isn't an error: the step still returns 0 and writes the shortcut in the game
// folder.
TEST_F(RegistrationTest, WithoutTheMakersMenuFolderNoEntryIsMade) {
  fs::remove_all(root_ / "menu" / "BRELSTONE");
  ASSERT_EQ(RegisterInstalledGame(worker_), 0);
  EXPECT_FALSE(fs::exists(root_ / "menu" / "BRELSTONE"));
  EXPECT_EQ(testsupport::ReadFile(Game() / "wexogame.url"), kUrlBytes);
}

TEST_F(RegistrationTest, WithoutCOMNoStartMenuEntryButTheGameIsStillRegistered) {
  // An empty file is enough, since its presence decides whether the Game Explorer entry is made.
  // It is written once because SetUp leaves the existing tree in place.
  testsupport::WriteFile(Game() / "GameuxInstallHelper.dll", "");
  for (const char* point : {"CoInitialize", "CoCreateInstance"}) {
    SCOPED_TRACE(point);
    // Reset clears the fault of the previous round but also the drive and folder mappings, so
    // SetUp has to run again after it; it also deletes the store, so the eight keys counted below
    // are from this round.
    plat::test::Reset();
    SetUp();
    plat::test::Fail(point);
    ASSERT_EQ(RegisterInstalledGame(worker_), 0);
    EXPECT_FALSE(fs::exists(MenuFolder() / kMenuUrl));
    EXPECT_FALSE(fs::exists(MenuFolder() / kSettingsEntry));
    EXPECT_EQ(testsupport::ReadFile(Game() / "wexogame.url"), kUrlBytes);
    EXPECT_EQ(GameExplorerKeys().size(), 8u);
    // The bracket released what it took: COM is not left initialised on this thread.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // Balances the check above, which expects S_OK because a thread with COM still initialised
    // would get S_FALSE. The next round starts uninitialised again.
    CoUninitialize();
  }
}

TEST_F(RegistrationTest, WithoutTheHelperNoGameExplorerEntry) {
  ASSERT_EQ(RegisterInstalledGame(worker_), 0);
  EXPECT_TRUE(GameExplorerKeys().empty());
  EXPECT_EQ(testsupport::ReadFile(Game() / "wexogame.url"), kUrlBytes);
}

TEST_F(RegistrationTest, TheHelperRecordsTheGameAndSevenTasks) {
  testsupport::WriteFile(Game() / "GameuxInstallHelper.dll", "");
  ASSERT_EQ(RegisterInstalledGame(worker_), 0);

  const auto keys = GameExplorerKeys();
  ASSERT_EQ(keys.size(), 8u);  // the game's key and one per task
  // The map is sorted and the GUID alone is a prefix of every task key, so the game's own key
  // comes first.
  const std::string guid = keys.begin()->first;
  // A GUID is 36 characters long, and the braces make it 38.
  ASSERT_EQ(guid.size(), 38u);
  // A host path outside the mapped drives is expected under C:, and the lambda below turns its
  // slashes into backslashes.
  const std::string pf = "C:" + fs::path(root_ / "pf").string();
  auto windows = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  };
  using Values = std::map<std::string, std::string>;
  EXPECT_EQ(keys.at(guid), (Values{{"DefinitionPath", "G:\\Kardena\\GDF.dll"}, {"InstallFolder", "G:\\Kardena\\"},
                                   {"Scope", "2"}}));
  // The first number is the group and the second the position in it: five entries for files and
  // programs in group 0, two web addresses in group 1. Together with the game's key that makes the
  // eight.
  const std::map<std::string, Values> tasks = {
      {"0\\0", {{"Name", "プレイ"}, {"Path", "G:\\Kardena\\wexogame.url"}, {"Arguments", ""}}},
      {"0\\1", {{"Name", "Readme.txt"}, {"Path", "G:\\Kardena\\ReadMe.txt"}, {"Arguments", ""}}},
      {"0\\2", {{"Name", "環境設定"}, {"Path", "G:\\Kardena\\kardoHD.exe"}, {"Arguments", "-e"}}},
      {"0\\3", {{"Name", "ファイルの確認と修復"}, {"Path", "G:\\Kardena\\filechecker\\filechkHD.exe"}, {"Arguments", ""}}},
      {"0\\4",
       {{"Name", "カルデナ Online HD の削除"},
        {"Path", windows(pf) + "\\InstallShield Installation Information\\" + kEarlierSetupProductCode + "\\setup.exe"},
        {"Arguments", "-runfromtemp"}}},
      {"1\\0", {{"Name", "公式サイト"}, {"Path", std::string(kMakerSiteAddress) + "/krd/"}, {"Arguments", ""}}},
      {"1\\1",
       {{"Name", "オンラインマニュアル"}, {"Path", std::string(kMakerSiteAddress) + "/krd/onlinemanual/"}, {"Arguments", ""}}},
  };
  // at() throws when a task is missing, which fails the test as surely as a wrong value does.
  for (const auto& [task, values] : tasks) EXPECT_EQ(keys.at(guid + "\\Tasks\\" + task), values) << task;
}

// The folder is looked up before anything else is changed: the installer's entry, which a normal
// run deletes, is still there after the -500.
TEST_F(RegistrationTest, WithoutAGameFolderNothingIsTouched) {
  fs::create_directories(MenuFolder());
  testsupport::WriteFile(MenuFolder() / kInstallerEntry, "old");
  testsupport::WriteFile(Game() / "GameuxInstallHelper.dll", "");
  app_.gameFolder.reset();
  EXPECT_EQ(RegisterInstalledGame(worker_), -500);
  EXPECT_TRUE(fs::exists(MenuFolder() / kInstallerEntry));
  EXPECT_FALSE(fs::exists(Game() / "wexogame.url"));
  EXPECT_TRUE(GameExplorerKeys().empty());
}

// The packed numbers go back into the worker whether or not they can be recorded. 100002 becomes
// 10007, and 70005 becomes 0 because a number above 65535 that ends in 5 has no packed form.
TEST_F(RegistrationTest, TheVersionStepPacksTheNumbersAndRecordsThem) {
  CCheckerCoreTestAccess::SetListNumber(worker_, 0x5A5A0007u);
  worker_.SetVersionNumbers(100002, 70005);
  // Without the profile key nothing is written, and no key is made.
  RegDeleteKeyA(HKEY_CURRENT_USER, kProfileKey);
  EXPECT_EQ(WriteInstalledVersion(worker_), 0);
  DWORD first = 0;
  DWORD second = 0;
  worker_.GetVersionNumbers(first, second);
  EXPECT_EQ(first, 10007u);
  EXPECT_EQ(second, 0u);
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, &key), ERROR_SUCCESS);

  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  worker_.SetVersionNumbers(123456700, 1200);
  EXPECT_EQ(WriteInstalledVersion(worker_), 0);
  worker_.GetVersionNumbers(first, second);
  EXPECT_EQ(first, 12345675u);
  EXPECT_EQ(second, 1200u);
  WORD low = 0;
  WORD high = 0;
  CMMORPGBaseVersionInfo record;
  // The list number serves as the seed of the record, so reading needs the same 0x5A5A0007 that
  // was set on the worker.
  ASSERT_TRUE(record.GetRegVersion16(key, 0x5A5A0007u, low, high));
  // 12345675 is 188 * 65536 + 24907, so 24907 is what comes back.
  EXPECT_EQ(low, static_cast<WORD>(12345675u));  // a packed number above 65535 keeps its low 16 bits
  EXPECT_EQ(high, 1200);
  RegCloseKey(key);
}

TEST(RegistrationRun, AnInstallWithNothingToUpdateStillRecordsAndRegisters) {
  using namespace filelist_fixture;
  fs::remove(StorePath());
  testsupport::TempDir game("game");
  plat::test::SetDrive('G', game.path().string(), plat::DriveKind::Fixed);
  plat::fs::ReplaceFreeBytes('G', std::nullopt);  // a disk check would fail
  // Five bytes and the fixture's file time match the list entry below, so the worker finds the
  // file up to date and has nothing to fetch.
  testsupport::WriteFile(game / "present.bin", "12345");
  check_test::SetHostFileTime(game / "present.bin", kFileTime2020);
  testsupport::WriteFile(game / "GameuxInstallHelper.dll", "");
  HKEY key = nullptr;
  // The version step records nothing unless this key exists, so it is made before the run.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);

  FileList list;
  list.listNumber = 31;
  list.version1 = 100002;
  list.version2 = 9;
  list.files = {SimpleFile("present.bin", 5)};
  worker_test::FakeApp app;
  app.gameFolder = "G:\\";
  {
    // The inner block ends the worker and its page before the results are read and the platform is
    // reset.
    CCheckerCore worker;
    worker.SetAppServices(&app);
    worker_test::PageDouble page;
    worker.SetNotifyWindow(page.Window(), 0x8201);
    worker.SetGameFolder("G:");
    worker.SetDownloadFolder("G:\\dl");
    std::vector<std::string> log;
    const std::optional<worker_test::Result> result = page.Run(
        worker,
        [&](const CUpdateNotify& record) -> std::optional<worker_test::Answer> {
          // The list is handed over through the application's buffer at the moment the worker
          // announces the file information; the callback itself answers no record.
          if (record.m_dwType == UPDATE_NOTIFY_FILE_INFO) app.buffer = list.Build();
          return std::nullopt;
        },
        log);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, 0);
    // The whole sequence is compared, so one additional notification, such as one for a download,
    // would fail here.
    EXPECT_EQ(log, (std::vector<std::string>{"1", "2:0", "2:1", "15", "16"}));
  }
  WORD first = 0;
  WORD second = 0;
  // 31 is the list number from the file list, used as the seed. 100002 is stored as 10007, which
  // fits 16 bits.
  ASSERT_TRUE(CMMORPGBaseVersionInfo().GetRegVersion16(key, 31, first, second));
  EXPECT_EQ(first, 10007);
  EXPECT_EQ(second, 9);
  RegCloseKey(key);
  EXPECT_EQ(testsupport::ReadFile(game / "wexogame.url"), kUrlBytes);
  EXPECT_EQ(GameExplorerKeys().size(), 8u);
  EXPECT_EQ(plat::test::LiveComObjects(), 0);
  plat::test::Reset();
}

}  // namespace
