// Where "installer.ini" lives: below the documents folder when its two folders can be had,
// else directly in the temporary folder, else nowhere (never in the current folder); and what
// sitting at its name in the temporary folder is neither believed nor written through.
#include <unistd.h>

#include <functional>

#include "app/app_fixture.h"
#include "app/planted_entries.h"
#include "platform/test/drives.h"

namespace {
namespace fs = std::filesystem;

// Checks which path BuildSettingsFilePath chooses for different states of the documents and
// temporary folders, then how the application object reads and writes settings through that path.
// The order matters: a test first arranges the disk, then sets both platform folders, then builds
// the path, and hands it to SetSettingsFilePath before using the INI calls. When no folder can be
// had the path is empty, and with an empty path reads give their defaults and writes fail. The
// last cases put a foreign entry at the file's name beforehand.
struct SettingsPathCase {
  const char* name;
  // Prepares the documents folder below `root`; answers the documents host path, or nothing
  // for an unavailable documents folder.
  std::function<std::optional<fs::path>(const fs::path& root)> prepare;
  // False means that the path must fall back to the temporary folder, which is usable in all these
  // cases.
  bool inDocuments;
};

// A folder below `root` whose Windows-shaped name is 260 bytes or more.
fs::path LongFolder(const fs::path& root) {
  // Each step adds 41 bytes, a separator and 40 letters, and the loop ends once the Windows-shaped
  // name has at least MAX_PATH (260) bytes.
  fs::path folder = root;
  while (plat::WindowsPath(folder.string()).size() < MAX_PATH) folder /= std::string(40, 'd');
  // The folder really exists on the host, so a refusal comes from the length of its name and not
  // from a missing folder.
  fs::create_directories(folder);
  return folder;
}

class SettingsPath : public AppTest, public ::testing::WithParamInterface<SettingsPathCase> {
 protected:
  // Checked when the fixture is destroyed: a settings folder or file created relative to the
  // current folder makes the test fail.
  EmptyCurrentFolder current;
};

TEST_P(SettingsPath, FollowsTheFolderSteps) {
  testsupport::TempDir root("settings");
  testsupport::TempDir temp("temp");
  const std::optional<fs::path> documents = GetParam().prepare(root.path());
  plat::test::SetFolder(plat::Folder::Documents,
                        documents ? std::optional<std::string>(documents->string()) : std::nullopt);
  plat::test::SetFolder(plat::Folder::Temp, temp.path().string());

  CString path;
  BuildSettingsFilePath(path);

  if (GetParam().inDocuments) {
    // Dereferencing is valid because each case that answers no documents folder has inDocuments
    // false.
    const fs::path folder = *documents / "BRELSTONE" / "Kardena Online HD";
    EXPECT_EQ(std::string(path), Windows(folder / "installer.ini"));
    // BuildSettingsFilePath has to create these folders itself; in the DocumentsPresent case only
    // Documents exists beforehand.
    EXPECT_TRUE(fs::is_directory(folder));
  } else {
    EXPECT_EQ(std::string(path), Windows(temp.path() / "installer.ini"));
    // This matters for DocumentsNameTranslatesElsewhere, the case that creates my/docs: nothing
    // may be made in that other folder.
    EXPECT_FALSE(fs::exists(root.path() / "my" / "docs" / "BRELSTONE"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPath,
    ::testing::Values(
        SettingsPathCase{"DocumentsPresent",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           fs::create_directories(root / "Documents");
                           return root / "Documents";
                         },
                         true},
        SettingsPathCase{"SettingsFoldersAlreadyThere",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           fs::create_directories(root / "Documents/BRELSTONE/Kardena Online HD");
                           return root / "Documents";
                         },
                         true},
        SettingsPathCase{"DocumentsUnavailable",
                         [](const fs::path&) -> std::optional<fs::path> { return std::nullopt; },
                         false},
        SettingsPathCase{"DocumentsMissingOnDisk",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           return root / "NoSuchDocuments";
                         },
                         false},
        SettingsPathCase{"DocumentsBelowAFile",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           testsupport::WriteFile(root / "plain", "x");
                           // The parent is a regular file, so no folder can exist at this path.
                           return root / "plain" / "Documents";
                         },
                         false},
        SettingsPathCase{"FileNamedBrelstone",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           // The file takes the name of the first of the two folders, so that
                           // folder cannot be made.
                           testsupport::WriteFile(root / "Documents/BRELSTONE", "x");
                           return root / "Documents";
                         },
                         false},
        SettingsPathCase{"FileNamedProfileFolder",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           // Here the first folder can be had and the second cannot, so success
                           // with one of them is not enough to stay below the documents folder.
                           testsupport::WriteFile(root / "Documents/BRELSTONE/Kardena Online HD", "x");
                           return root / "Documents";
                         },
                         false},
        SettingsPathCase{"DocumentsNameOf260BytesOrMore",
                         [](const fs::path& root) -> std::optional<fs::path> { return LongFolder(root); },
                         false},
        SettingsPathCase{"DocumentsNameTranslatesElsewhere",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           // Both folders exist: docs inside my, and a single one called my\docs.
                           // The Windows-shaped name of the second leads to the first, so using it
                           // would put the settings into a folder that is not the documents
                           // folder.
                           fs::create_directories(root / "my" / "docs");
                           fs::create_directories(root / "my\\docs");
                           return root / "my\\docs";
                         },
                         false}),
    [](const ::testing::TestParamInfo<SettingsPathCase>& info) { return info.param.name; });

TEST_F(AppTest, SettingsInTheTemporaryFolderAreReadAndWritten) {
  testsupport::TempDir temp("temp");
  plat::test::SetFolder(plat::Folder::Documents, std::nullopt);
  plat::test::SetFolder(plat::Folder::Temp, temp.path().string());
  CString path;
  BuildSettingsFilePath(path);
  CMxOVerovivApp* app = GetVerovivApp();
  app->SetSettingsFilePath(path);

  EXPECT_TRUE(app->WriteIniInt("Main", "UseProxy", -7));
  // The number is read back unsigned, so -7 returns as 4294967289, not as the default 1.
  EXPECT_EQ(app->ReadIniInt("Main", "UseProxy", 1), static_cast<UINT>(-7));
  CString value;
  // A null default counts as an empty text when the key is missing.
  EXPECT_EQ(std::string(app->ReadIniString(value, "Main", "Missing", nullptr)), "");
  // Writing a null value removes the key, so the next read gives its default of 1. The section
  // line stays, as the file's final bytes show.
  EXPECT_TRUE(app->WriteIniString("Main", "UseProxy", nullptr));
  EXPECT_EQ(app->ReadIniInt("Main", "UseProxy", 1), 1u);
  EXPECT_EQ(testsupport::ReadFile(temp.path() / "installer.ini"), "[Main]\r\n");
}

class NoSettingsFolder : public AppTest, public ::testing::WithParamInterface<bool> {
 protected:
  EmptyCurrentFolder current;
};

TEST_P(NoSettingsFolder, ReadsGiveDefaultsAndWritesFail) {
  testsupport::TempDir root("settings");
  plat::test::SetFolder(plat::Folder::Documents, std::nullopt);
  const bool temporaryFolderTooLong = GetParam();
  // The long folder is created only for the true case. The tmp folder below it is not created, but
  // its name is already too long by then.
  plat::test::SetFolder(plat::Folder::Temp, temporaryFolderTooLong
                                                ? std::optional<std::string>((LongFolder(root.path()) / "tmp").string())
                                                : std::nullopt);
  CString path;
  BuildSettingsFilePath(path);
  EXPECT_EQ(std::string(path), "");

  CMxOVerovivApp* app = GetVerovivApp();
  // Handing over the empty path is the point of the test: the calls below must not turn it into a
  // file in the current folder.
  app->SetSettingsFilePath(path);
  EXPECT_FALSE(app->WriteIniInt("Main", "UseProxy", 0));
  EXPECT_FALSE(app->WriteIniString("Main", "ProxyServer", "mine:3128"));
  EXPECT_EQ(app->ReadIniInt("Main", "UseProxy", 1), 1u);
  CString value;
  EXPECT_EQ(std::string(app->ReadIniString(value, "Main", "ProxyServer", "none")), "none");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoSettingsFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TemporaryFolderTooLong" : "TemporaryFolderUnavailable"; });

// Another user's proxy must not reach the player through the settings file's name.
class TakenSettingsName : public AppTest, public ::testing::WithParamInterface<planted::Entry> {};

TEST_P(TakenSettingsName, IsNeitherBelievedNorWrittenThrough) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "making a file of another owner needs root";
  testsupport::TempDir temp("temp");
  testsupport::TempDir elsewhere("victim");
  const fs::path victim = elsewhere / "installer.ini";
  testsupport::WriteFile(victim, planted::kVictimBytes);
  GetParam().plant(temp / "installer.ini", victim);
  const planted::Snapshot before = planted::Take(temp / "installer.ini");
  plat::test::SetFolder(plat::Folder::Documents, std::nullopt);
  plat::test::SetFolder(plat::Folder::Temp, temp.path().string());
  CString path;
  BuildSettingsFilePath(path);
  // The planted entry does not change the choice of path, so the refusals below come from the
  // reads and writes themselves.
  ASSERT_EQ(std::string(path), Windows(temp / "installer.ini"));
  CMxOVerovivApp* app = GetVerovivApp();
  app->SetSettingsFilePath(path);

  CString value;
  // The victim's bytes name a proxy server and set UseProxy to 1. An empty text here and the
  // default 7 below show that neither value was taken from them, whether they were reached through
  // the symlink or lie in the other owner's file.
  EXPECT_EQ(std::string(app->ReadIniString(value, "Main", "ProxyServer", nullptr)), "");
  EXPECT_EQ(app->ReadIniInt("Main", "UseProxy", 7), 7u);
  EXPECT_FALSE(app->WriteIniString("Main", "ProxyServer", "mine:3128"));
  // The failed write must also leave the entry's type, mode and owner alone, so replacing it with
  // a new file of the user's own is not accepted either.
  EXPECT_TRUE(planted::Take(temp / "installer.ini") == before);
  EXPECT_EQ(testsupport::ReadFile(victim), planted::kVictimBytes);
}

INSTANTIATE_TEST_SUITE_P(Table, TakenSettingsName, ::testing::ValuesIn(planted::Entries()), planted::Name);

}  // namespace
