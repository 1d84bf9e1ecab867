// Named mutexes across processes: the runtime folder, the names' files, "exists" meaning another
// process holds the name, and a killed holder blocking nobody.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/framework.h"
#include "platform/win32.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a fresh folder for one test.
class RuntimeFolder : public ::testing::Test {
 protected:
  // The variable belongs to the whole test process, so the old value is kept and put back in
  // TearDown.
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    previous = old == nullptr ? "" : old;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  void TearDown() override { setenv("XDG_RUNTIME_DIR", previous.c_str(), 1); }
  fs::path MutexFile(const char* name) {
    return runtime.path() / "starter" / ("mutex." + plat::instance::EncodeName(name));
  }

  testsupport::TempDir runtime{"runtime"};
  std::string previous;
};

// Another process holding a shared lock on the mutex's file, as a copy of the program does.
class Holder {
 public:
  // The child takes a shared lock, so it can hold the file beside other shared holders and still
  // block an exclusive lock. It then sleeps for 600 s, far longer than a test, and the lock lasts
  // until it is killed.
  explicit Holder(const fs::path& file)
      : child_(STARTER_PYTHON,
               {"-c", "import fcntl, sys, time\nf = open(sys.argv[1], 'a')\nfcntl.flock(f, fcntl.LOCK_SH)\ntime.sleep(600)",
                file.string()},
               {}) {}
  // Waits until the lock is taken (CreateMutexA then reports the name as existing).
  bool Holding(const char* name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      HANDLE h = CreateMutexA(nullptr, FALSE, name);
      // Read before CloseHandle, which could change the last error.
      bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
      // Each probe gives up its own handle, so the only lock left between turns is the child's.
      CloseHandle(h);
      if (exists) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Kill() {
    // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it afterwards
    // means that its lock is gone when Kill returns.
    child_.Kill(SIGKILL);
    child_.Wait(10000);
  }

 private:
  testsupport::ChildProcess child_;
};

using NamedMutex = RuntimeFolder;

TEST_F(NamedMutex, NobodyHoldingMeansOpenFailsAndCreateIsNew) {
  SetLastError(0);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "Probe Mutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE h = CreateMutexA(nullptr, FALSE, "Probe Mutex");
  ASSERT_NE(h, nullptr);
  // The failed open above left ERROR_FILE_NOT_FOUND behind, so a 0 here shows that a successful
  // create clears the last error. Callers can therefore tell a new name from an existing one by
  // that value alone.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(fs::exists(MutexFile("Probe Mutex")));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(NamedMutex, AnotherProcessHoldingMakesItExistUntilKilled) {
  const char* name = "Kardena Online Veroviv Mutex";
  // The layer makes the file on first use; the holder locks the same file.
  CloseHandle(CreateMutexA(nullptr, FALSE, name));
  Holder holder(MutexFile(name));
  // Starting the child does not mean that it has the lock yet; without this wait the checks below
  // would race with its start.
  ASSERT_TRUE(holder.Holding(name));

  HANDLE opened = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
  EXPECT_NE(opened, nullptr);
  CloseHandle(opened);
  HANDLE created = CreateMutexA(nullptr, FALSE, name);
  EXPECT_NE(created, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Every handle of this process must be closed before the child is killed, or this process would
  // itself keep the name alive.
  CloseHandle(created);

  // The lock dies with its holder; the stale file blocks nobody.
  holder.Kill();
  // The file is still there, so this shows that a name exists through a lock on its file and not
  // through the file.
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE again = CreateMutexA(nullptr, FALSE, name);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(again);
}

TEST_F(NamedMutex, ClosingTheLastHandleReleasesTheName) {
  HANDLE h = CreateMutexA(nullptr, FALSE, "held");
  ASSERT_NE(h, nullptr);
  // The tool tries for an exclusive lock without waiting. It answers non-zero at once if anyone
  // holds the file, and otherwise runs /bin/true and answers 0.
  auto tryExclusive = [&] {
    testsupport::ChildProcess probe("/usr/bin/flock", {"-n", "-x", MutexFile("held").string(), "/bin/true"}, {});
    return probe.Wait(10000);
  };
  EXPECT_NE(tryExclusive(), 0);  // our shared lock is in the way
  CloseHandle(h);
  EXPECT_EQ(tryExclusive(), 0);
}

struct NameCase {
  const char* name;
  // The expected part of the file name after "mutex.".
  const char* file;
};

class MutexNames : public RuntimeFolder, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MutexNames, BytesOutsideTheSafeSetArePercentEncoded) {
  // Checks the encoder alone first, then, through the file that CreateMutexA makes, that the layer
  // really uses it.
  EXPECT_EQ(plat::instance::EncodeName(GetParam().name), GetParam().file);
  HANDLE h = CreateMutexA(nullptr, FALSE, GetParam().name);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(fs::exists(runtime.path() / "starter" / (std::string("mutex.") + GetParam().file)));
  CloseHandle(h);
}

// In "a/../b" both slashes become %2F, so the name stays a single file name and cannot lead out of
// the folder, though its dots are kept. The percent sign is encoded too, so "50%" gives "50%25"
// and cannot be confused with an escape. 表 gives three escapes, one for each UTF-8 byte.
INSTANTIATE_TEST_SUITE_P(Table, MutexNames,
                         ::testing::Values(NameCase{"Kardena Online Veroviv Mutex", "Kardena%20Online%20Veroviv%20Mutex"},
                                           NameCase{"a/../b", "a%2F..%2Fb"}, NameCase{"x_y-z.1", "x_y-z.1"},
                                           NameCase{"表", "%E8%A1%A8"}, NameCase{"50%", "50%25"}));

TEST_F(RuntimeFolder, IsPrivateAndFallsBackToTmpWithoutXdg) {
  // The temporary folder starts without this entry, so the call has to create it as well as name
  // it; the stat below depends on that.
  EXPECT_EQ(plat::instance::RuntimeFolder(), (runtime.path() / "starter").string());
  struct stat st {};
  ASSERT_EQ(stat((runtime.path() / "starter").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  unsetenv("XDG_RUNTIME_DIR");
  // The user id in the name keeps users apart in the shared /tmp. TearDown puts the variable back.
  EXPECT_EQ(plat::instance::RuntimeFolder(), "/tmp/starter-" + std::to_string(getuid()));
}

// What someone else may have put at the runtime folder's name (its /tmp form is open to every
// user): with any of these, no name is held there and a lock inside speaks for no copy.
struct TakenRuntimeCase {
  const char* name;
  // Makes the entry at `at`; answers the mutex file that a stranger's process then locks, if any.
  std::function<std::optional<fs::path>(const fs::path& at, const fs::path& root)> plant;
  // Set for the case that gives a folder to another user, which an ordinary user may not do; the
  // test is skipped then.
  bool needsRoot;
};

class TakenRuntimeFolder : public RuntimeFolder, public ::testing::WithParamInterface<TakenRuntimeCase> {};

// Whether some process holds a lock on the file.
bool HeldByOther(const fs::path& file) {
  // Opened without O_CREAT, so asking never makes the file, and a missing file counts as not held.
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // An exclusive lock conflicts even with a shared one, and LOCK_NB turns that conflict into an
  // immediate failure instead of a wait.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST_P(TakenRuntimeFolder, HoldsNoNamesAndShowsNoOtherCopy) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "making a folder of another owner needs root";
  const char* name = "Kardena Online Veroviv Mutex";
  const fs::path at = runtime.path() / "starter";
  // The entry has to be in place before the first mutex call, so that the layer meets it and does
  // not make its own folder.
  std::optional<fs::path> locked = GetParam().plant(at, runtime.path());
  std::optional<Holder> stranger;
  if (locked) {
    testsupport::WriteFile(*locked, "");
    stranger.emplace(*locked);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Holder::Holding cannot be used here: it asks through CreateMutexA, which is expected to
    // refuse this folder. The lock on the file is looked at directly instead.
    while (!HeldByOther(*locked) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(HeldByOther(*locked));
  }

  // The stranger's lock is real, as checked above, yet the name must be reported as not found: a
  // lock in such a folder does not count as another copy.
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Creating fails outright with a null handle; it does not hand out a mutex that guards nothing.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, name), nullptr);
  if (stranger) stranger->Kill();
}

// Uses the same name as the test body, so the stranger locks exactly the file that the layer would
// look at if it accepted the folder.
fs::path Encoded(const fs::path& folder) {
  return folder / ("mutex." + plat::instance::EncodeName("Kardena Online Veroviv Mutex"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TakenRuntimeFolder,
    ::testing::Values(
        TakenRuntimeCase{"FolderOpenToOthers",
                         [](const fs::path& at, const fs::path&) -> std::optional<fs::path> {
                           fs::create_directory(at);
                           // Permissions are set separately because the umask limits what
                           // create_directory gives.
                           fs::permissions(at, fs::perms::all, fs::perm_options::replace);
                           return Encoded(at);
                         },
                         false},
        TakenRuntimeCase{"FolderOfAnotherUser",
                         [](const fs::path& at, const fs::path&) -> std::optional<fs::path> {
                           fs::create_directory(at);
                           // The mode is the one that the layer itself uses, so the owner is the
                           // only thing wrong with this folder.
                           fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace);
                           testsupport::WriteFile(Encoded(at), "");
                           if (::chown(at.c_str(), 12345, 12345) != 0) return std::nullopt;
                           return Encoded(at);
                         },
                         true},
        TakenRuntimeCase{"SymlinkToAnotherFolder",
                         [](const fs::path& at, const fs::path& root) -> std::optional<fs::path> {
                           fs::create_directory(root / "theirs");
                           // The target is private and belongs to this user, so only the link at
                           // the folder's name can be the reason for refusal. The lock is taken
                           // through the target's path but lands on the same file that the link
                           // leads to.
                           fs::permissions(root / "theirs", fs::perms::owner_all, fs::perm_options::replace);
                           fs::create_directory_symlink(root / "theirs", at);
                           return Encoded(root / "theirs");
                         },
                         false},
        TakenRuntimeCase{"PlainFile",
                         [](const fs::path& at, const fs::path&) -> std::optional<fs::path> {
                           // With a file where the folder should be, no mutex file can exist
                           // inside it, so there is nothing for a stranger to lock.
                           testsupport::WriteFile(at, "");
                           return std::nullopt;
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

// Win32 makes an unnamed mutex for a null name; this layer refuses it with a null handle and
// ERROR_INVALID_PARAMETER.
TEST_F(NamedMutex, NullNameIsRefused) {
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, nullptr), nullptr);
}

}  // namespace
