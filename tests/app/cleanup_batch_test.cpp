// The clean-up script: its exact bytes, how it is started, and a real run that deletes an
// installer with awkward characters in its path, then itself.
#include <cstdlib>
#include <sys/wait.h>

#include "app/app_fixture.h"
#include "app/cleanup_batch.h"
#include "platform/test/drives.h"
#include "platform/test/processes.h"

namespace {
namespace fs = std::filesystem;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ExpectedScript(const std::string& installer, const std::string& script) {
  const std::string q = Quote(installer);
  return "#!/bin/sh\n"
         "i=0\n"
         "while [ -e " + q + " ] && [ \"$i\" -lt 60 ]; do\n"
         "  rm -f -- " + q + "\n"
         "  [ -e " + q + " ] || break\n"
         "  i=$((i + 1)); sleep 1\n"
         "done\n"
         "rm -f -- " + Quote(script) + "\n";
}

class CleanupBatch : public AppTest {
 protected:
  void Place(const fs::path& installer, const fs::path& temp) {
    fs::create_directories(installer.parent_path());
    fs::create_directories(temp);
    testsupport::WriteFile(installer, "MZ");
    plat::test::SetFolder(plat::Folder::Module, installer.string());
    plat::test::SetFolder(plat::Folder::Temp, temp.string());
  }
  testsupport::TempDir root{"cleanup"};
};

class CleanupBatchPaths : public CleanupBatch, public ::testing::WithParamInterface<const char*> {};

TEST_P(CleanupBatchPaths, ScriptQuotesBothPaths) {
  const fs::path installer = root.path() / GetParam() / "starter.exe";
  const fs::path temp = root.path() / (std::string(GetParam()) + " tmp");
  Place(installer, temp);

  ASSERT_TRUE(WriteCleanupBatch());
  EXPECT_EQ(testsupport::ReadFile(temp / "zqlcinst.bat"),
            ExpectedScript(installer.string(), (temp / "zqlcinst.bat").string()));
}

INSTANTIATE_TEST_SUITE_P(Paths, CleanupBatchPaths,
                         ::testing::Values("plain", "with blank", "it's 100%$HOME `x`",
                                           "カルデナ 表示", "semi;colon&amp"));

TEST_F(CleanupBatch, RunStartsTheScriptSuspendedAtIdlePriority) {
  const fs::path installer = root.path() / "inst dir" / "表.exe";
  const fs::path temp = root.path() / "temp dir";
  Place(installer, temp);
  plat::test::RecordProcesses();

  ASSERT_TRUE(RunCleanupBatch());
  const auto records = plat::test::Recorded();
  ASSERT_EQ(records.size(), 1u);
  const auto& start = records[0];
  EXPECT_FALSE(start.app.has_value());
  EXPECT_EQ(start.cmd, Windows(temp / "zqlcinst.bat"));
  EXPECT_EQ(start.flags, 0x44u);
  EXPECT_TRUE(start.idle);
  ASSERT_EQ(start.argv.size(), 2u);
  EXPECT_EQ(start.argv[0], "/bin/sh");
  EXPECT_EQ(start.argv[1], (temp / "zqlcinst.bat").string());
  EXPECT_FALSE(start.run);
}

TEST_F(CleanupBatch, RunningTwiceRewritesTheSameScript) {
  Place(root.path() / "a" / "starter.exe", root.path() / "t");
  plat::test::RecordProcesses();
  ASSERT_TRUE(RunCleanupBatch());
  ASSERT_TRUE(RunCleanupBatch());
  EXPECT_EQ(plat::test::Recorded().size(), 2u);
  EXPECT_EQ(testsupport::ReadFile(root.path() / "t" / "zqlcinst.bat"),
            ExpectedScript((root.path() / "a" / "starter.exe").string(),
                           (root.path() / "t" / "zqlcinst.bat").string()));
}

TEST_F(CleanupBatch, UnwritableTemporaryFolderStartsNothing) {
  testsupport::WriteFile(root.path() / "file", "x");
  Place(root.path() / "a" / "starter.exe", root.path() / "t");
  plat::test::SetFolder(plat::Folder::Temp, (root.path() / "file" / "below").string());
  plat::test::RecordProcesses();
  EXPECT_FALSE(RunCleanupBatch());
  EXPECT_TRUE(plat::test::Recorded().empty());
}

TEST_F(CleanupBatch, ScriptDeletesTheInstallerThenItself) {
  const fs::path installer = root.path() / "it's 100%$HOME .exe dir" / "it's 100%$HOME .exe";
  const fs::path temp = root.path() / "temp folder";
  Place(installer, temp);
  ASSERT_TRUE(WriteCleanupBatch());

  const std::string command = "/bin/sh " + Quote((temp / "zqlcinst.bat").string());
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_FALSE(fs::exists(temp / "zqlcinst.bat"));
  EXPECT_TRUE(fs::exists(installer.parent_path()));
}

}  // namespace
