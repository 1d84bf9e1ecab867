// Single instance with real processes: a second copy ends silently after bringing the first (or
// the box it shows) to the front, restored; a killed first copy blocks nobody.
#include <gtest/gtest.h>

#include <signal.h>

#include "probe_run.h"

namespace probe_test {
namespace {

using json = nlohmann::json;

// Runs copies of the probe program against one shared runtime folder and judges each by its trace
// and exit status. A test first waits until the first copy's trace shows the state it needs, and
// only then starts the next copy, so the two overlap in a known order. The first copy is then
// waited for before its whole trace is read. The fixture supplies the shared folder and the check
// of the second copy.
class SingleInstance : public ::testing::Test {
 protected:
  // Every copy of one test shares a runtime folder of its own.
  std::map<std::string, std::string> Environment() { return {{"XDG_RUNTIME_DIR", runtime.path().string()}}; }
  // The whole trace must be two lines, start and exit with status 1, so a window or box shown by
  // the second copy would add a line and fail the count.
  void ExpectSilentSecondCopy() {
    ProbeRun second({}, Environment());
    ASSERT_EQ(second.Wait(), 1) << second.Errors();
    auto trace = second.Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0]["ev"], "start");
    EXPECT_TRUE(Matches(trace[1], {{"ev", "exit"}, {"status", 1}}));
  }
  // Test fixtures are built anew for each test, so one test's running or killed copies cannot
  // affect the next.
  testsupport::TempDir runtime{"runtime"};
};

// Holds the first copy at this step until it is brought to the front, so it is still running when
// the second starts.
constexpr const char kUntilForeground[] = R"({"do":"until","match":{"ev":"foreground"},"ms":30000})";

TEST_F(SingleInstance, SecondCopyEndsSilentlyAndTheFirstComesToTheFront) {
  ProbeRun first({kUntilForeground, R"({"do":"click","id":2})"}, Environment());
  ASSERT_TRUE(first.WaitForTrace({{"ev", "show"}, {"w", "main"}})) << first.Errors();
  ExpectSilentSecondCopy();
  ASSERT_EQ(first.Wait(), 0) << first.Errors();
  auto foreground = first.TraceOf("foreground");
  ASSERT_EQ(foreground.size(), 1u);
  EXPECT_EQ(foreground[0]["w"], "main");
}

TEST_F(SingleInstance, WithABoxOpenTheBoxComesToTheFront) {
  ProbeRun first({R"({"do":"click","id":1003})", kUntilForeground, R"({"do":"answer","button":"no"})",
                  R"({"do":"click","id":2})"},
                 Environment());
  // Waiting for the box, not the main window, makes sure the second copy starts while the box is
  // open.
  ASSERT_TRUE(first.WaitForTrace({{"ev", "msgbox"}, {"id", 12000}})) << first.Errors();
  ExpectSilentSecondCopy();
  ASSERT_EQ(first.Wait(), 0) << first.Errors();
  auto foreground = first.TraceOf("foreground");
  ASSERT_EQ(foreground.size(), 1u);
  EXPECT_EQ(foreground[0]["w"], "msgbox");
}

TEST_F(SingleInstance, AfterKillNineOfTheFirstAThirdStartsNormally) {
  ProbeRun first({R"({"do":"until","match":{"ev":"never"},"ms":60000})"}, Environment());
  ASSERT_TRUE(first.WaitForTrace({{"ev", "show"}, {"w", "main"}})) << first.Errors();
  first.Kill(SIGKILL);
  // A death by signal is reported as 128 plus its number, here 128 + 9 = 137. The wait also
  // ensures the first copy is gone before the third starts.
  ASSERT_EQ(first.Wait(), 128 + SIGKILL);

  ProbeRun third({R"({"do":"click","id":2})"}, Environment());
  ASSERT_EQ(third.Wait(), 0) << third.Errors();
  EXPECT_FALSE(third.TraceOf("show").empty());
  EXPECT_TRUE(third.TraceOf("foreground").empty());
}

TEST_F(SingleInstance, AMinimisedFirstCopyIsRestored) {
  ProbeRun first({R"({"do":"minimise","w":"main"})", kUntilForeground, R"({"do":"click","id":2})"},
                 Environment());
  ASSERT_TRUE(first.WaitForTrace({{"ev", "show"}, {"w", "main"}, {"state", "minimised"}})) << first.Errors();
  ExpectSilentSecondCopy();
  ASSERT_EQ(first.Wait(), 0) << first.Errors();
  auto trace = first.Trace();
  // -1 stands for a line not found. If the minimised line is missing, both comparisons below fail
  // as -1 > -1; if only a later line is missing, its -1 fails against a real index.
  int minimised = -1, restored = -1, foreground = -1;
  for (int i = 0; i < static_cast<int>(trace.size()); ++i) {
    const json& line = trace[static_cast<std::size_t>(i)];
    if (Matches(line, {{"ev", "show"}, {"w", "main"}, {"state", "minimised"}})) minimised = i;
    // The first showing of the window may also be in the normal state, so only such lines after
    // the minimised one count.
    if (minimised >= 0 && Matches(line, {{"ev", "show"}, {"w", "main"}, {"state", "normal"}})) restored = i;
    if (Matches(line, {{"ev", "foreground"}, {"w", "main"}})) foreground = i;
  }
  EXPECT_GT(restored, minimised);
  EXPECT_GT(foreground, minimised);
}

}  // namespace
}  // namespace probe_test
