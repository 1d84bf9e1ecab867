// The temporary folder is the user's own, as on Windows: where it is made, and every entry at its
// name that is refused because another user made it, may enter it or may replace it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/fs/special_folders.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {
namespace fs = std::filesystem;

// Asks for the temporary folder through GetTempPathA in different surroundings and compares the
// answer with what then lies on disk. The fixture points both environment variables into a fresh
// folder and restores them afterwards, so a test neither sees nor changes the user's own setting.
// TempPath turns a refusal into nullopt, Windows builds the expected text and ModeOf reads the
// mode at a name. The parameterised test plants an entry at the per-user name before asking, then
// checks that the call fails and the entry keeps its mode.
constexpr uid_t kOtherUser = 12345;

// A length of 0 means failure; one of MAX_PATH or more is the room a longer path would need, with
// no path in the buffer. Both become nullopt, so LongFolderAsksForMoreRoomThanAPathHas calls
// GetTempPathA directly to tell them apart.
std::optional<std::string> TempPath() {
  char buffer[MAX_PATH] = {};
  DWORD length = GetTempPathA(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::string(buffer);
}

// GetTempPathA ends its answer with a backslash, which is added here to the plain folder name.
std::string Windows(const fs::path& host) { return plat::WindowsPath(host.string()) + "\\"; }

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  // lstat does not follow a symlink, so a planted link shows its own mode and not that of the
  // folder behind it.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

// XDG_RUNTIME_DIR and TMPDIR point into one fresh folder for each test.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to empty text, so that TearDown
      // can unset it again.
      saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    fs::create_directory(Runtime());
    // Set separately because the umask can cut the mode that create_directory gives.
    fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(Shared());
    // Mode 1777: everybody may add entries, but the sticky bit keeps other users from renaming or
    // deleting ours.
    fs::permissions(Shared(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    setenv("TMPDIR", Shared().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    plat::test::Reset();
  }
  fs::path Runtime() const { return root.path() / "run"; }
  fs::path Shared() const { return root.path() / "shared"; }
  // With user id 1000 the name is starter-temp-1000, so users who share one TMPDIR do not meet at
  // the same name.
  fs::path PerUser() const { return Shared() / ("starter-temp-" + std::to_string(getuid())); }

  testsupport::TempDir root{"tempfolder"};

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(TempFolder, IsMadePrivateBelowTheRuntimeFolder) {
  EXPECT_EQ(TempPath(), Windows(Runtime() / "starter-temp"));
  // The mask drops the file type but keeps the set-id and sticky bits, so these must be clear too.
  EXPECT_EQ(ModeOf(Runtime() / "starter-temp") & 07777, 0700u);
  EXPECT_TRUE(S_ISDIR(ModeOf(Runtime() / "starter-temp")));
}

TEST_F(TempFolder, WithoutARuntimeFolderIsAFolderOfTheUserBelowTmpdir) {
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(TempPath(), Windows(PerUser()));
  EXPECT_EQ(ModeOf(PerUser()) & 07777, 0700u);
  // A runtime folder that cannot hold it gives way to the same per-user folder.
  testsupport::WriteFile(root.path() / "plain", "x");
  setenv("XDG_RUNTIME_DIR", (root.path() / "plain").c_str(), 1);
  // The folder is already there from the first call, so this also shows that an existing one with
  // the right owner and mode is taken again.
  EXPECT_EQ(TempPath(), Windows(PerUser()));
}

// One way the per-user name can already be taken. needsRoot marks a case that gives the entry to
// another owner, which an ordinary user may not do.
struct PlantedCase {
  const char* name;
  // Puts something at `at` (the per-user folder's name) before the folder is asked for.
  std::function<void(const fs::path& at, const fs::path& root)> plant;
  bool needsRoot;
};

class TakenTempName : public TempFolder, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(TakenTempName, IsRefusedAndLeftAsItWas) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "making a file of another owner needs root";
  // With a usable runtime folder the planted name would not be the one asked for.
  unsetenv("XDG_RUNTIME_DIR");
  GetParam().plant(PerUser(), root.path());
  // The whole mode is kept, file type included, so a link or file replaced by a folder would show
  // in the last check.
  const mode_t before = ModeOf(PerUser());

  // Cleared so that the code read below must come from this call.
  SetLastError(0);
  char buffer[MAX_PATH] = "junk";
  EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(plat::fs::FolderHostPath(plat::Folder::Temp), std::nullopt);
  EXPECT_EQ(ModeOf(PerUser()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakenTempName,
    ::testing::Values(
        PlantedCase{"SymlinkToAFolder",
                    [](const fs::path& at, const fs::path& root) {
                      fs::create_directory(root / "theirs");
                      // The target alone would pass, being private and the user's own; only the
                      // link in front of it is wrong.
                      fs::permissions(root / "theirs", fs::perms::owner_all, fs::perm_options::replace);
                      fs::create_directory_symlink(root / "theirs", at);
                    },
                    false},
        PlantedCase{"FolderOpenToOthers",
                    [](const fs::path& at, const fs::path&) {
                      fs::create_directory(at);
                      fs::permissions(at, fs::perms::all, fs::perm_options::replace);
                    },
                    false},
        PlantedCase{"FolderOfAnotherUser",
                    [](const fs::path& at, const fs::path&) {
                      fs::create_directory(at);
                      // The mode is the accepted one, which leaves the owner as the only ground
                      // for refusal.
                      fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace);
                      // A failed ASSERT returns from this lambda only; the test body still goes
                      // on.
                      ASSERT_EQ(::chown(at.c_str(), kOtherUser, kOtherUser), 0);
                    },
                    true},
        PlantedCase{"PlainFile", [](const fs::path& at, const fs::path&) { testsupport::WriteFile(at, "x"); },
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempFolder, ParentThatOthersMayRewriteIsRefused) {
  unsetenv("XDG_RUNTIME_DIR");
  // Without the sticky bit anyone could rename our folder away and put theirs in its place.
  fs::permissions(Shared(), fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(TempPath(), std::nullopt);
}

TEST_F(TempFolder, ReplacedFolderKeepsTheSameRules) {
  const fs::path made = root.path() / "given";
  plat::test::SetFolder(plat::Folder::Temp, made.string());
  // Nothing exists at this name yet: asking for the path makes the folder.
  EXPECT_EQ(TempPath(), Windows(made));
  EXPECT_EQ(ModeOf(made) & 07777, 0700u);

  // Mode 0744: others can neither write nor enter, yet the read bit alone is enough for a refusal.
  fs::permissions(made, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  EXPECT_EQ(TempPath(), std::nullopt);
  // Only the last level is made on demand; a missing parent is an error.
  plat::test::SetFolder(plat::Folder::Temp, (root.path() / "no such" / "folder").string());
  EXPECT_EQ(TempPath(), std::nullopt);
  // nullopt means that there is no folder at all. It does not fall back to XDG_RUNTIME_DIR, which
  // still names a usable folder here.
  plat::test::SetFolder(plat::Folder::Temp, std::nullopt);
  EXPECT_EQ(TempPath(), std::nullopt);
}

TEST_F(TempFolder, NameThatTranslatesToAnotherFolderIsRefused) {
  // "a\b" in Windows shape is a\b, which the layer reads back as the folder b inside a.
  fs::create_directories(root.path() / "a" / "b");
  const fs::path odd = root.path() / "a\\b";
  plat::test::SetFolder(plat::Folder::Temp, odd.string());
  EXPECT_EQ(TempPath(), std::nullopt);
  EXPECT_EQ(plat::fs::MappedWindowsPath(odd.string()), std::nullopt);
  // The real folder b inside a maps without trouble, so it is the ambiguous name that was refused
  // above.
  EXPECT_EQ(plat::fs::MappedWindowsPath((root.path() / "a" / "b").string()),
            plat::WindowsPath((root.path() / "a" / "b").string()));
}

TEST_F(TempFolder, LongFolderAsksForMoreRoomThanAPathHas) {
  fs::path made = root.path();
  while (plat::WindowsPath(made.string()).size() < MAX_PATH) made /= std::string(40, 't');
  // The last level is left out, for the call to deal with.
  fs::create_directories(made.parent_path());
  plat::test::SetFolder(plat::Folder::Temp, made.string());
  char buffer[MAX_PATH] = "";
  // The path alone has at least MAX_PATH characters, and the closing backslash and the terminator
  // come on top.
  EXPECT_GT(GetTempPathA(MAX_PATH, buffer), static_cast<DWORD>(MAX_PATH));
  EXPECT_STREQ(buffer, "");
}

}  // namespace
