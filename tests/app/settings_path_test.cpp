// Where "installer.ini" lives: below the documents folder when its two folders can be had,
// else directly in the temporary folder.
#include <functional>

#include "app/app_fixture.h"
#include "platform/test/drives.h"

namespace {
namespace fs = std::filesystem;

struct SettingsPathCase {
  const char* name;
  // Prepares the documents folder below `root`; answers the documents host path, or nothing
  // for an unavailable documents folder.
  std::function<std::optional<fs::path>(const fs::path& root)> prepare;
  bool inDocuments;
};

class SettingsPath : public AppTest, public ::testing::WithParamInterface<SettingsPathCase> {};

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
    const fs::path folder = *documents / "BRELSTONE" / "Kardena Online HD";
    EXPECT_EQ(std::string(path), Windows(folder / "installer.ini"));
    EXPECT_TRUE(fs::is_directory(folder));
  } else {
    EXPECT_EQ(std::string(path), Windows(temp.path() / "installer.ini"));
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
                           return root / "plain" / "Documents";
                         },
                         false},
        SettingsPathCase{"FileNamedBrelstone",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           testsupport::WriteFile(root / "Documents/BRELSTONE", "x");
                           return root / "Documents";
                         },
                         false},
        SettingsPathCase{"FileNamedProfileFolder",
                         [](const fs::path& root) -> std::optional<fs::path> {
                           testsupport::WriteFile(root / "Documents/BRELSTONE/Kardena Online HD", "x");
                           return root / "Documents";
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
  EXPECT_EQ(app->ReadIniInt("Main", "UseProxy", 1), static_cast<UINT>(-7));
  CString value;
  EXPECT_EQ(std::string(app->ReadIniString(value, "Main", "Missing", nullptr)), "");
  EXPECT_TRUE(app->WriteIniString("Main", "UseProxy", nullptr));
  EXPECT_EQ(app->ReadIniInt("Main", "UseProxy", 1), 1u);
  EXPECT_EQ(testsupport::ReadFile(temp.path() / "installer.ini"), "[Main]\r\n");
}

}  // namespace
