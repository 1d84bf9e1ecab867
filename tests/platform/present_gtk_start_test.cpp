// The presenter the starter chooses: the window presenter by default when there is a display,
// a configuration error (status 2, one line) when it cannot start, and scripts that still run
// beside it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "present_gtk_support.h"
#include "support/child_process.h"
#include "support/temp_home.h"

namespace gtktest {
namespace {

struct Outcome {
  std::optional<int> status;
  std::string err;
};

// Runs the starter with the variables set (an empty value removes one), standard error to a file.
Outcome RunStarter(const std::map<std::string, std::string>& environment, const testsupport::TempDir& folder,
                   int timeoutMs = 60000) {
  const std::string program = testsupport::BuiltProgram("tools/starter");
  const std::string errFile = (folder / "stderr").string();
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const auto& [name, value] : environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  outcome.err = testsupport::ReadFile(errFile);
  return outcome;
}

int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(PresentGtkStart, WindowPresenterThatCannotStartIsAConfigurationError) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    const char* says;
  };
  const Case cases[] = {
      {"no display", {{"STARTER_PRESENTER", "gtk"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "DISPLAY"},
      {"a display nobody serves", {{"STARTER_PRESENTER", "gtk"}, {"DISPLAY", ":4711"}}, ":4711"},
      {"chosen by default for a display nobody serves", {{"STARTER_PRESENTER", ""}, {"DISPLAY", ":4711"}}, ":4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir folder("start");
    Outcome outcome = RunStarter(c.environment, folder);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(Lines(outcome.err), 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
  }
}

// Runs the starter on the display with a script that cancels the install at once (Cancel, then
// Yes); the trace's lines, or nothing when the run did not end with status 0.
std::optional<std::string> CancelAtOnce(const std::string& display, const char* presenter) {
  testsupport::TempDir folder("run");
  const std::string script = (folder / "cancel.script").string();
  const std::string trace = (folder / "trace").string();
  testsupport::WriteFile(script,
                         "{\"do\":\"until\",\"match\":{\"ev\":\"show\",\"w\":\"main\"}}\n"
                         "{\"do\":\"click\",\"id\":2}\n"
                         "{\"do\":\"answer\",\"button\":\"yes\"}\n");
  Outcome outcome = RunStarter({{"STARTER_PRESENTER", presenter}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""},
                                {"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}, {"GSETTINGS_BACKEND", "memory"},
                                {"STARTER_SCRIPT", script}, {"STARTER_TRACE", trace}, {"STARTER_CLOCK", "virtual"}},
                               folder);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  if (outcome.status != 0) return std::nullopt;
  return testsupport::ReadFile(trace);
}

TEST(PresentGtkStart, StarterRunsAScriptBesideTheWindows) {
  std::optional<std::string> display = SharedDisplay();
  if (!display) GTEST_SKIP() << "Xvfb is not installed or does not start";
  std::optional<std::string> lines = CancelAtOnce(*display, "");
  ASSERT_TRUE(lines);
  EXPECT_NE(lines->find(R"("ev":"start")"), std::string::npos);
  EXPECT_NE(lines->find(R"("presenter":"gtk")"), std::string::npos) << *lines;
  EXPECT_NE(lines->find(R"("ev":"msgbox")"), std::string::npos);
  EXPECT_NE(lines->find(R"("result":"yes","by":"script")"), std::string::npos);
}

// On a screen smaller than the layer's own, the wizard stands in the middle of the monitor.
TEST(PresentGtkStart, MainWindowIsCentredOnTheMonitor) {
  Xvfb small(1024, 768);
  if (!small.Display()) GTEST_SKIP() << "Xvfb is not installed or does not start";
  std::optional<std::string> lines = CancelAtOnce(*small.Display(), "gtk");
  ASSERT_TRUE(lines);
  // The 366 x 326 main window at ((1024 - 366) / 2, (768 - 326) / 2).
  EXPECT_NE(lines->find(R"("ev":"show","w":"main","title":"カルデナ Online HD インストーラー Ver.1.5","rect":[329,221,366,326])"),
            std::string::npos)
      << *lines;
}

}  // namespace
}  // namespace gtktest
