// Download settings: loading each proxy mode, saving exactly the keys of the mode, the proxy text
// split, and the download folder validated where it is used.
#include "app/binary_download_setting.h"
#include "platform/test/reset.h"
#include "util/scrambler.h"
#include "util/scrambler_constants.h"
#include "wizard/wizard_fixture.h"

namespace {
namespace fs = std::filesystem;

// Drives CBinaryDownloadSetting through an INI file in a temporary directory: a test writes the
// file or calls SetProxy, then loads or saves, and compares the getters or the exact text of the
// file. SetUp has to name that file to the application before a setting is loaded or saved. It
// also fixes the temporary folder, which takes the place of a refused download folder. The derived
// fixtures add table rows or a set of drives to the same set-up.
class DownloadSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::SetFolder(plat::Folder::Temp, temp.path().string());
    GetVerovivApp()->SetSettingsFilePath(plat::WindowsPath((folder.path() / "installer.ini").string()).c_str());
  }
  void TearDown() override { plat::test::Reset(); }
  void WriteIni(const std::string& text) { testsupport::WriteFile(folder.path() / "installer.ini", text); }
  std::string Ini() { return testsupport::ReadFile(folder.path() / "installer.ini"); }
  // Scrambles a text with the proxy password key, as a stored password needs. ScrambleString
  // allocates its result, so the text is copied before FreeScrambledString releases it.
  static std::string Scrambled(const char* text) {
    char* out = nullptr;
    EXPECT_TRUE(ScrambleString(text, GetProxyPasswordKey(), &out));
    std::string value = out;
    FreeScrambledString(out);
    return value;
  }

  testsupport::TempDir folder{"settings"};
  testsupport::TempDir temp{"temp"};
};

// One INI text and what Load makes of it. The text may hold @SCRAMBLED@ where a valid password
// belongs; passwordKept tells whether the password is expected back.
struct LoadCase {
  const char* name;
  std::string ini;
  LONG mode;
  const char* server;
  const char* user;
  bool passwordKept;
};

class DownloadSettingLoad : public DownloadSetting, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(DownloadSettingLoad, TakesTheModeFromUseProxyAndTheServerText) {
  const LoadCase& c = GetParam();
  std::string ini = c.ini;
  const std::string marker = "@SCRAMBLED@";
  // The scrambled password is made while the test runs, so the rows carry only a marker for it.
  // Rows without the marker are used as they are.
  if (auto at = ini.find(marker); at != std::string::npos) ini.replace(at, marker.size(), Scrambled("s3cret"));
  WriteIni(ini);

  CBinaryDownloadSetting setting;
  setting.Load();
  EXPECT_EQ(setting.GetMode(), c.mode);
  EXPECT_EQ(std::string(setting.GetProxyServerText()), c.server);
  EXPECT_EQ(std::string(setting.GetProxyUser()), c.user);
  // A stored password that cannot be unscrambled reads as empty; it affects neither the mode nor
  // the server text.
  EXPECT_EQ(std::string(setting.GetProxyPassword()), c.passwordKept ? "s3cret" : "");
}

// UseProxy=0 gives mode 1 and still keeps the server text. Otherwise the server text decides:
// empty gives mode 0, anything else mode 2. A missing UseProxy key counts as 1, which is why "p:1"
// alone gives mode 2. The first row loads an empty file.
INSTANTIATE_TEST_SUITE_P(
    Modes, DownloadSettingLoad,
    ::testing::Values(
        LoadCase{"NoFile", "", 0, "", "", false},
        LoadCase{"SystemSettings", "[Main]\r\nUseProxy=1\r\nProxyServer=\r\n", 0, "", "", false},
        LoadCase{"NoProxyKeepsTheServerText", "[Main]\r\nUseProxy=0\r\nProxyServer=p.example:81\r\n", 1,
                 "p.example:81", "", false},
        LoadCase{"OwnProxy",
                 "[Main]\r\nUseProxy=1\r\nProxyServer=p.example:8080\r\nProxyUser=me\r\nProxyPasswd=@SCRAMBLED@\r\n",
                 2, "p.example:8080", "me", true},
        LoadCase{"UseProxyMissingWithServer", "[Main]\r\nProxyServer=p:1\r\n", 2, "p:1", "", false},
        LoadCase{"PasswordThatDoesNotUnscramble",
                 "[Main]\r\nUseProxy=1\r\nProxyServer=p:1\r\nProxyPasswd=ab\r\n", 2, "p:1", "", false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(DownloadSetting, SavingWritesOnlyTheKeysOfTheMode) {
  CBinaryDownloadSetting setting;
  // The first two arguments choose the mode: TRUE and FALSE mean an own proxy, TRUE and TRUE the
  // system settings, FALSE and FALSE no proxy.
  setting.SetProxy(TRUE, FALSE, "p.example", 8080, "me", "s3cret");
  setting.Save();
  std::string ini = Ini();
  EXPECT_NE(ini.find("UseProxy=1\r\n"), std::string::npos);
  EXPECT_NE(ini.find("ProxyServer=p.example:8080\r\n"), std::string::npos);
  EXPECT_NE(ini.find("ProxyUser=me\r\n"), std::string::npos);
  EXPECT_NE(ini.find("ProxyPasswd="), std::string::npos);
  EXPECT_EQ(ini.find("s3cret"), std::string::npos);  // never stored in the clear

  // A second object shows that the password comes back from the file and not from memory.
  CBinaryDownloadSetting reloaded;
  reloaded.Load();
  EXPECT_EQ(std::string(reloaded.GetProxyPassword()), "s3cret");

  setting.SetProxy(FALSE, FALSE, nullptr, 0, "", "");
  setting.Save();
  // Comparing the whole file shows that the user and password saved before are gone and not merely
  // left unused.
  EXPECT_EQ(Ini(), "[Main]\r\nUseProxy=0\r\nProxyServer=\r\n");
  // Only the owner may read or write the file, which can hold a password.
  EXPECT_EQ(fs::status(folder.path() / "installer.ini").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DownloadSetting, NoProxyModeWritesTheStoredTextBack) {
  WriteIni("[Main]\r\nUseProxy=0\r\nProxyServer=keep:1\r\nProxyUser=u\r\nProxyPasswd=x\r\n");
  CBinaryDownloadSetting setting;
  setting.Load();
  setting.Save();
  // The server text survives for a later change of mode, while the user and the password are
  // removed from the file.
  EXPECT_EQ(Ini(), "[Main]\r\nUseProxy=0\r\nProxyServer=keep:1\r\n");
}

TEST_F(DownloadSetting, EmptyPasswordSavesNoPasswordKey) {
  CBinaryDownloadSetting setting;
  setting.SetProxy(TRUE, FALSE, "h", 3128, "u", "");
  setting.Save();
  // Not even an empty key is written. A missing key loads as an empty password, so nothing is
  // lost.
  EXPECT_EQ(Ini().find("ProxyPasswd"), std::string::npos);
}

struct SplitCase {
  const char* server;
  const char* host;
  UINT port;
};

class ProxySplit : public DownloadSetting, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(ProxySplit, HostAndPortOfTheStoredText) {
  // No UseProxy key is needed here: the split works on the server text alone.
  WriteIni(std::string("[Main]\r\nProxyServer=") + GetParam().server + "\r\n");
  CBinaryDownloadSetting setting;
  setting.Load();
  CString host;
  UINT port = 0;
  setting.GetProxyServer(host, port);
  EXPECT_EQ(std::string(host), GetParam().host);
  EXPECT_EQ(port, GetParam().port);
}

// The host is what stands before the colon and may be empty. The port is 80 when the colon or the
// number is missing, and reading stops at the first character that is not a digit, so "81x" gives
// 81.
INSTANTIATE_TEST_SUITE_P(Texts, ProxySplit,
                         ::testing::Values(SplitCase{"p.example:8080", "p.example", 8080},
                                           SplitCase{"p.example", "p.example", 80},
                                           SplitCase{"p.example:", "p.example", 80},
                                           SplitCase{"p.example:81x", "p.example", 81},
                                           SplitCase{":3128", "", 3128}));

TEST_F(DownloadSetting, EmptyHostGivesAColonAndThePort) {
  CBinaryDownloadSetting setting;
  setting.SetProxy(TRUE, FALSE, "", 8080, "", "");
  EXPECT_EQ(setting.GetMode(), CBinaryDownloadSetting::kOwnProxy);
  // Even without a host the text is not empty, which sets it apart from the empty ProxyServer that
  // loads as system settings.
  EXPECT_EQ(std::string(setting.GetProxyServerText()), ":8080");
}

TEST_F(DownloadSetting, SystemSettingsKeepUserAndPasswordInMemoryOnly) {
  CBinaryDownloadSetting setting;
  // The server and port are dropped in this mode, while the user stays readable from the object.
  // None of them reaches the file.
  setting.SetProxy(TRUE, TRUE, "ignored", 1, "me", "pw");
  EXPECT_EQ(setting.GetMode(), CBinaryDownloadSetting::kSystemSettings);
  EXPECT_EQ(std::string(setting.GetProxyUser()), "me");
  setting.Save();
  EXPECT_EQ(Ini(), "[Main]\r\nUseProxy=1\r\nProxyServer=\r\n");
}

// Adds one drive of each kind to the settings fixture. C: is the fixed one and covers the whole
// host file system. D:, E: and R: share one host folder, so they differ only in their kind, and Z:
// is a remote drive without a host folder.
class DownloadFolder : public DownloadSetting {
 protected:
  void SetUp() override {
    // The base set-up has to run as well: it names the INI file and sets the temporary folder that
    // the refused paths fall back to.
    DownloadSetting::SetUp();
    plat::test::SetDrive('C', "/", plat::DriveKind::Fixed);
    plat::test::SetDrive('D', drives.path().string(), plat::DriveKind::Removable);
    plat::test::SetDrive('E', drives.path().string(), plat::DriveKind::CdRom);
    plat::test::SetDrive('R', drives.path().string(), plat::DriveKind::RamDisk);
    plat::test::SetDrive('Z', std::nullopt, plat::DriveKind::Remote);
    plat::test::SetFolder(plat::Folder::NetHood, (drives.path() / "nethood").string());
    fs::create_directories(drives.path() / "nethood" / "share");
    fs::create_directories(fixed.path() / "dl");
  }
  // GetDownloadPath hands out folders with a trailing backslash, so the expected text needs one
  // too.
  std::string TempFolder() { return plat::WindowsPath(temp.path().string()) + "\\"; }
  testsupport::TempDir drives{"drives"};  // the host folder of the other drives
  testsupport::TempDir fixed{"fixed"};    // only on C:
};

TEST_F(DownloadFolder, ValidFolderGetsExactlyOneTrailingBackslash) {
  const std::string dl = plat::WindowsPath((fixed.path() / "dl").string());
  // The same folder without and with its backslash: one is added to the first, and no second one
  // to the other.
  for (const std::string& given : {dl, dl + "\\"}) {
    CString normalised;
    ASSERT_TRUE(CBinaryDownloadSetting::ValidateFolder(given.c_str(), normalised)) << given;
    EXPECT_EQ(std::string(normalised), dl + "\\");
  }
  CString root;
  // A bare drive letter is accepted too, and the added backslash makes it the root of the drive.
  EXPECT_TRUE(CBinaryDownloadSetting::ValidateFolder("C:", root));
  EXPECT_EQ(std::string(root), "C:\\");
}

TEST_F(DownloadFolder, RefusedFoldersGiveTheTemporaryFolder) {
  const std::string nethood = plat::WindowsPath((drives.path() / "nethood" / "share").string());
  // Removable, CD-ROM, RAM disk and remote drives are refused, and so are a network path, a folder
  // under NetHood and a folder that does not exist.
  for (const std::string& refused :
       {std::string("D:\\"), std::string("E:\\x"), std::string("R:\\"), std::string("Z:\\x"),
        std::string("\\\\server\\share\\x"), nethood,
        plat::WindowsPath((drives.path() / "missing").string())}) {
    WriteIni("[Main]\r\nDownloadPath=" + refused + "\r\n");
    CBinaryDownloadSetting setting;
    setting.Load();
    EXPECT_EQ(std::string(setting.GetStoredDownloadPath()), refused);  // taken unvalidated
    CString used;
    // FALSE does not mean that there is no folder: the caller still receives the temporary one and
    // can use it.
    EXPECT_FALSE(setting.GetDownloadPath(used)) << refused;
    EXPECT_EQ(std::string(used), TempFolder());
    setting.Save();
    // Saving drops the refused path instead of writing the temporary folder in its place, so the
    // next Load finds no path. The file is therefore written anew for each row.
    EXPECT_EQ(Ini().find("DownloadPath"), std::string::npos) << refused;
  }
}

TEST_F(DownloadFolder, StoredValidFolderIsUsedAndSavedNormalised) {
  const std::string dl = plat::WindowsPath((fixed.path() / "dl").string());
  WriteIni("[Main]\r\nDownloadPath=" + dl + "\r\n");
  CBinaryDownloadSetting setting;
  setting.Load();
  CString used;
  EXPECT_TRUE(setting.GetDownloadPath(used));
  EXPECT_EQ(std::string(used), dl + "\\");
  setting.Save();
  // The path was stored without a backslash and is saved with one. The line end in the searched
  // text makes sure that nothing follows it.
  EXPECT_NE(Ini().find("DownloadPath=" + dl + "\\\r\n"), std::string::npos);
}

TEST_F(DownloadFolder, WithoutATemporaryFolderThereIsNoDownloadFolder) {
  // The path grows by folders of 40 characters until its Windows form has at least MAX_PATH
  // characters.
  fs::path longTemp = temp.path();
  while (plat::WindowsPath(longTemp.string()).size() < MAX_PATH) longTemp /= std::string(40, 't');
  fs::create_directories(longTemp.parent_path());
  // Two ways to have no usable temporary folder: none is set at all, or its path is too long.
  for (const std::optional<std::string>& folder : {std::optional<std::string>(), std::optional(longTemp.string())}) {
    plat::test::SetFolder(plat::Folder::Temp, folder);
    CBinaryDownloadSetting setting;
    CString used = "junk";
    // FALSE comes back here as it does for a refused folder; only the emptied text tells a caller
    // that there is nowhere to download to.
    EXPECT_FALSE(setting.GetDownloadPath(used));
    EXPECT_EQ(std::string(used), "");
  }
}

}  // namespace
