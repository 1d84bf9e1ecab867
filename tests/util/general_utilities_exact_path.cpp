// GetExactPathName on a real folder tree under a drive of its own. Linux names are case-sensitive,
// so a component is found only as stored and comes back as stored.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/types.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"
#include "util/exact_path.h"

namespace {

class ExactPath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "Game/Data");
    std::filesystem::create_directories(dir_ / "Game/data");
    testsupport::WriteFile(dir_ / "Game/Data/File.TXT", "x");
    plat::test::SetDrive('G', dir_.path().string(), plat::DriveKind::Fixed);
  }
  void TearDown() override { plat::test::Reset(); }

  testsupport::TempDir dir_{"exact"};
};

struct PathCase {
  const char* path;
  const char* exact;  // "" when not found
};

TEST_F(ExactPath, EveryComponentAsStored) {
  const std::string longName(255, 'n');
  const std::string longPath = "G:\\Game\\" + longName;
  const PathCase cases[] = {
      {"G:\\Game\\Data\\File.TXT", "G:\\Game\\Data\\File.TXT"},
      {"G:\\Game\\data", "G:\\Game\\data"},                                // its own folder beside Data
      {"G:/Game//Data/./File.TXT", "G:\\Game\\Data\\File.TXT"},            // made full first
      {"G:\\Game\\Data\\..\\Data\\File.TXT", "G:\\Game\\Data\\File.TXT"},
      {"g:\\Game", "g:\\Game"},                                             // the root as given
      {"G:\\game\\data\\file.txt", ""},                                     // no case folding
      {"G:\\Game\\Missing\\File.TXT", ""},
      {"G:\\Game\\Data\\File.TXT\\below", ""},
      {"G:\\", ""},                                                         // a root is no entry
      {"G:\\Game\\", ""},                                                   // nor is an empty name
      {"Q:\\Game", ""},                                                     // no such drive
      {longPath.c_str(), ""},                                               // 263 bytes
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    char buffer[MAX_PATH];
    std::memset(buffer, 'z', sizeof(buffer));
    int length = GetExactPathName(c.path, buffer);
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.exact)));
    EXPECT_STREQ(buffer, c.exact);
  }
}

}  // namespace
