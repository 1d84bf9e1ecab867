// The clean-up script: its exact bytes, how it is started, a real run that deletes an installer
// with awkward characters in its path, then itself; the installer named by its real path however
// long or odd its Windows-shaped name; and no script at all where it cannot be made safely.
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "app/app_fixture.h"
#include "app/cleanup_batch.h"
#include "app/planted_entries.h"
#include "platform/test/drives.h"
#include "platform/test/processes.h"

namespace {
namespace fs = std::filesystem;

// Compares the clean-up script with a text built here independently, examines the recorded process
// start, and runs the script for real. Quote and ExpectedScript build the expected bytes from host
// paths. Place must come before the calls under test, because it creates both folders and tells
// the platform layer where the installer and the temporary folder are; tests of a bad temporary
// folder override that setting afterwards. The later cases give the installer a misleading
// Windows-shaped name, take the temporary folder away, or occupy the script's name in advance.
std::string Quote(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the text, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'. Everything else, $ and backquotes
  // included, is literal to the shell between the quotes.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The loop allows for an installer that cannot be deleted at once: at most 60 tries with i from 0
// to 59, each failed one followed by a second's sleep. The inner test leaves the loop without
// sleeping as soon as the file is gone. The script removes itself last, and "--" keeps a path from
// being read as an option.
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
    // Replacing the mode makes it 0700 whatever the umask of the test run left.
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);  // the user's own
    testsupport::WriteFile(installer, "MZ");
    // The Module entry takes the path of the installer file itself, not of its folder.
    plat::test::SetFolder(plat::Folder::Module, installer.string());
    plat::test::SetFolder(plat::Folder::Temp, temp.string());
  }
  testsupport::TempDir root{"cleanup"};
};

class CleanupBatchPaths : public CleanupBatch, public ::testing::WithParamInterface<const char*> {};

TEST_P(CleanupBatchPaths, ScriptQuotesBothPaths) {
  const fs::path installer = root.path() / GetParam() / "starter.exe";
  // The parameter goes into both folder names, so each of the two quoted paths carries the awkward
  // characters.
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
  // No application name is given; the command alone names the script, in its Windows-shaped form,
  // while argv below holds the host path that the shell gets.
  EXPECT_FALSE(start.app.has_value());
  EXPECT_EQ(start.cmd, Windows(temp / "zqlcinst.bat"));
  // 0x44 is CREATE_SUSPENDED (0x4) together with IDLE_PRIORITY_CLASS (0x40).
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
  // The file holds exactly one script, so the second run replaced the first one's text and did not
  // append to it. A script left by an earlier run is no obstacle, unlike the entries planted in
  // TakenScriptName.
  EXPECT_EQ(testsupport::ReadFile(root.path() / "t" / "zqlcinst.bat"),
            ExpectedScript((root.path() / "a" / "starter.exe").string(),
                           (root.path() / "t" / "zqlcinst.bat").string()));
}

TEST_F(CleanupBatch, UnwritableTemporaryFolderStartsNothing) {
  testsupport::WriteFile(root.path() / "file", "x");
  Place(root.path() / "a" / "starter.exe", root.path() / "t");
  // A folder below a regular file can neither exist nor be created, so writing the script must
  // fail. This has to follow Place, which set a usable folder.
  plat::test::SetFolder(plat::Folder::Temp, (root.path() / "file" / "below").string());
  plat::test::RecordProcesses();
  EXPECT_FALSE(RunCleanupBatch());
  EXPECT_TRUE(plat::test::Recorded().empty());
}

// Answers the script's exit code, or -1 when the shell did not exit normally. std::system passes
// the command through a shell of its own, so the path needs quoting here too.
int RunScript(const fs::path& script) {
  const std::string command = "/bin/sh " + Quote(script.string());
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  // Only the file is removed; the folder that held it stays, although it is now empty.
  EXPECT_TRUE(fs::exists(installer.parent_path()));
}

// The installer's Windows-shaped name is only its name inside the program: cut at 260 bytes, or
// read back with a backslash in a folder's name, it would name a neighbour.
struct InstallerCase {
  const char* name;
  // The installer below `root`, and the neighbour that its Windows-shaped name would reach.
  std::pair<fs::path, fs::path> (*paths)(const fs::path& root);
};

class InstallerNamedByItsRealPath : public CleanupBatch, public ::testing::WithParamInterface<InstallerCase> {};

TEST_P(InstallerNamedByItsRealPath, AndOnlyItIsDeleted) {
  const auto [installer, neighbour] = GetParam().paths(root.path());
  const fs::path temp = root.path() / "t";
  Place(installer, temp);
  testsupport::WriteFile(neighbour, "keep");

  ASSERT_TRUE(WriteCleanupBatch());
  // The script must hold the host path unchanged, not one converted to the Windows shape and back.
  EXPECT_EQ(testsupport::ReadFile(temp / "zqlcinst.bat"),
            ExpectedScript(installer.string(), (temp / "zqlcinst.bat").string()));
  EXPECT_EQ(RunScript(temp / "zqlcinst.bat"), 0);
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_EQ(testsupport::ReadFile(neighbour), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerNamedByItsRealPath,
    ::testing::Values(
        InstallerCase{"WindowsNameOf260BytesOrMore",
                      [](const fs::path& root) {
                        // Lengthens the first folder's name by one character at a time until the
                        // cut falls inside a component.
                        for (std::string start = "long";; start += 'x') {
                          fs::path folder = root / start;
                          // Each step adds 31 bytes, a separator and 30 letters, until the full
                          // name has at least 265. That leaves a character at index 259 for the
                          // test of the cut below.
                          while (plat::WindowsPath((folder / "starter.exe").string()).size() < MAX_PATH + 5)
                            folder /= std::string(30, 'l');
                          const fs::path installer = folder / "starter.exe";
                          // The first 259 bytes of the name, as a 260-byte buffer holds them; a cut
                          // inside a component names a file beside the installer's folders.
                          const std::string full = plat::WindowsPath(installer.string());
                          const std::string cut = full.substr(0, MAX_PATH - 1);
                          // A cut just after or just before a backslash would name one of the
                          // installer's own folders, where no neighbour file could be written.
                          if (cut.back() == '\\' || full[cut.size()] == '\\') continue;
                          return std::make_pair(installer, fs::path(*plat::HostPath(cut.c_str())));
                        }
                      }},
        InstallerCase{"BackslashInAFolderName",
                      [](const fs::path& root) {
                        // On the host a backslash is an ordinary character, so the first path has
                        // one folder called inst\dir. Its Windows-shaped name reads as inst
                        // followed by dir, which is where the neighbour lies.
                        return std::make_pair(root / "inst\\dir" / "starter.exe", root / "inst" / "dir" / "starter.exe");
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no temporary folder can be had, no script is written anywhere, the current folder least.
class NoTemporaryFolder : public CleanupBatch {
 protected:
  // Its check runs when the fixture is destroyed, after the test body, so a script written to a
  // relative path fails the test even if no expectation in the body notices it.
  EmptyCurrentFolder current;
};

TEST_F(NoTemporaryFolder, WhenItIsUnavailable) {
  Place(root.path() / "a" / "starter.exe", root.path() / "t");
  plat::test::SetFolder(plat::Folder::Temp, std::nullopt);
  plat::test::RecordProcesses();
  EXPECT_FALSE(WriteCleanupBatch());
  EXPECT_FALSE(RunCleanupBatch());
  EXPECT_TRUE(plat::test::Recorded().empty());
}

TEST_F(NoTemporaryFolder, WhenItsNameDoesNotFitAPath) {
  fs::path temp = root.path() / "temp";
  while (plat::WindowsPath(temp.string()).size() < MAX_PATH) temp /= std::string(40, 't');
  // Place really creates this long folder on the host, so the refusal can come only from the
  // length of its name.
  Place(root.path() / "a" / "starter.exe", temp);
  plat::test::RecordProcesses();
  EXPECT_FALSE(RunCleanupBatch());
  EXPECT_TRUE(plat::test::Recorded().empty());
  EXPECT_FALSE(fs::exists(temp / "zqlcinst.bat"));
}

// Something already at the script's name is never written through, waited on or run.
class TakenScriptName : public CleanupBatch, public ::testing::WithParamInterface<planted::Entry> {};

TEST_P(TakenScriptName, StartsNothingAndLeavesItAsItWas) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "making a file of another owner needs root";
  const fs::path temp = root.path() / "t";
  const fs::path victim = root.path() / "victim";
  Place(root.path() / "a" / "starter.exe", temp);
  testsupport::WriteFile(victim, planted::kVictimBytes);
  GetParam().plant(temp / "zqlcinst.bat", victim);
  // The snapshot uses lstat and so describes a symlink itself, not its target; the victim's bytes
  // are therefore compared separately below.
  const planted::Snapshot before = planted::Take(temp / "zqlcinst.bat");
  plat::test::RecordProcesses();

  EXPECT_FALSE(RunCleanupBatch());
  EXPECT_TRUE(plat::test::Recorded().empty());
  EXPECT_TRUE(planted::Take(temp / "zqlcinst.bat") == before);
  EXPECT_EQ(testsupport::ReadFile(victim), planted::kVictimBytes);
  EXPECT_TRUE(fs::exists(root.path() / "a" / "starter.exe"));
}

// The hard link belongs in this table because it looks like an ordinary file of the user's own,
// yet writing to it would change the victim.
INSTANTIATE_TEST_SUITE_P(Table, TakenScriptName, ::testing::ValuesIn(planted::EntriesWithHardLink()),
                         planted::Name);

}  // namespace
