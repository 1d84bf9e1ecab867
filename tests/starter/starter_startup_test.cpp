// The starter's start-up failures: each one it can meet before its window shows (the window
// class, the frame's allocation, any window of the frame, the wizard, its pages and its pane)
// ends with box 10000 shown and answered, then exit status 1, and no window. And a single-instance
// folder that another user could have made never makes a start end in silence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "starter/starter_run.h"

namespace {

using json = nlohmann::ordered_json;

// A start in which the nth call at a fault point fails; the one script step answers a box.
std::unique_ptr<StarterRun> StartWithFault(const testsupport::TempDir& dir, const std::string& point, int nth) {
  const std::string name = point + "-" + std::to_string(nth);
  const std::string host = (dir.path() / (name + ".json")).string();
  testsupport::WriteFile(host, json{{"faults", {{point, nth}}}}.dump());
  return std::make_unique<StarterRun>(name, std::vector<std::string>{R"({"do":"answer","button":"ok"})"},
                                      std::map<std::string, std::string>{{"STARTER_HOST", host}});
}

void ExpectStartUpBox(StarterRun& run, const std::string& what) {
  ASSERT_EQ(run.Wait(), 1) << what;
  const auto boxes = run.Find({{"ev", "msgbox"}});
  ASSERT_EQ(boxes.size(), 1u) << what;
  EXPECT_EQ(boxes[0]["id"], 10000) << what;
  EXPECT_EQ(boxes[0]["type"], "0x30") << what;
  EXPECT_EQ(boxes[0]["owner"], nullptr) << what;
  EXPECT_EQ(boxes[0]["caption"], "カルデナ Online HD インストーラー Ver.1.5") << what;
  EXPECT_EQ(run.Find({{"ev", "close"}, {"w", "msgbox"}, {"result", "ok"}, {"by", "script"}}).size(), 1u) << what;
  EXPECT_TRUE(run.Find({{"ev", "show"}, {"w", "main"}}).empty()) << what;
}

struct FaultCase {
  const char* name;
  const char* point;
};

class StartUpFailure : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StartUpFailure, ShowsBox10000AndEndsWithOne) {
  testsupport::TempDir dir("startup");
  auto run = StartWithFault(dir, GetParam().point, 1);
  ExpectStartUpBox(*run, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Table, StartUpFailure,
                         ::testing::Values(FaultCase{"WindowClassNotRegistered", "RegisterClassExA"},
                                           FaultCase{"FrameNotAllocated", "new"},
                                           FaultCase{"FrameWindowNotMade", "CreateWindow"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the frame's window exists, its destruction ends the message loop; the box must still be
// seen. Every later window of the start-up fails in turn until one start gets through.
TEST(StartUpFailure, EachWindowInsideTheFrameShowsBox10000) {
  testsupport::TempDir dir("startup");
  int failed = 0;
  for (int nth = 2; nth < 400; ++nth) {
    auto run = StartWithFault(dir, "CreateWindow", nth);
    ASSERT_TRUE(run->Wait().has_value());
    if (!run->Find({{"ev", "show"}, {"w", "main"}}).empty()) break;
    ExpectStartUpBox(*run, "window " + std::to_string(nth));
    ++failed;
  }
  // The wizard, its pages, their controls and the pane.
  EXPECT_GT(failed, 10);
}

TEST(StartUpFailure, ForeignLockInAFolderOpenToOthersDoesNotStopTheStart) {
  namespace fs = std::filesystem;
  testsupport::TempDir runtime("runtime");
  const fs::path folder = runtime.path() / "starter";
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  const fs::path file = folder / "mutex.Kardena%20Online%20Veroviv%20Mutex";
  testsupport::WriteFile(file, "");
  testsupport::ChildProcess stranger(
      STARTER_PYTHON,
      {"-c", "import fcntl, sys, time\nf = open(sys.argv[1], 'a')\nfcntl.flock(f, fcntl.LOCK_SH)\ntime.sleep(600)",
       file.string()},
      {});
  auto held = [&] {
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    return taken;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!held() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(held());

  StarterRun run("foreign-lock",
                 {R"({"do":"until","match":{"ev":"show","w":"main"}})", R"({"do":"click","id":2})",
                  R"({"do":"answer","button":"yes"})"},
                 {{"XDG_RUNTIME_DIR", runtime.path().string()}});
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_FALSE(run.Find({{"ev", "show"}, {"w", "main"}}).empty());
  stranger.Kill(SIGKILL);
}

}  // namespace
