// A whole program on the layer: the start and exit lines of its trace and its exit statuses.
#include <gtest/gtest.h>

#include "probe_run.h"

namespace probe_test {
namespace {

using json = nlohmann::json;

// Runs the probe as a child process and checks its exit status against its trace and standard
// error. The first table covers runs that got as far as starting, with statuses 0, 1, 3, 4 or one
// chosen through PROBE_EXIT. The second covers settings refused beforehand, which end with 2 and
// show no window. Each test waits for the child to end before reading, so the trace is complete.
struct StatusCase {
  const char* name;
  std::vector<std::string> steps;
  std::map<std::string, std::string> environment;
  int status;
  json lastStep;  // members of the last script line; null for none
};

class ProgramStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ProgramStatus, EndsWithItsStatusAndTracesItsStartAndExit) {
  ProbeRun run(GetParam().steps, GetParam().environment);
  ASSERT_EQ(run.Wait(), GetParam().status) << run.Errors();
  auto trace = run.Trace();
  ASSERT_GE(trace.size(), 2u);
  // The pid agrees because the shell replaces itself with the probe through exec and keeps its
  // process id.
  EXPECT_TRUE(Matches(trace.front(), {{"seq", 1}, {"ev", "start"}, {"pid", run.Pid()}, {"presenter", "trace"}}))
      << trace.front().dump();
  EXPECT_TRUE(Matches(trace.back(), {{"ev", "exit"}, {"status", GetParam().status}})) << trace.back().dump();
  // Numbers without a gap show that no line was lost or dropped as unreadable.
  for (std::size_t i = 0; i < trace.size(); ++i) EXPECT_EQ(trace[i]["seq"], i + 1);
  if (!GetParam().lastStep.is_null()) {
    auto steps = run.TraceOf("script");
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(Matches(steps.back(), GetParam().lastStep)) << steps.back().dump();
  }
}

// Id 2 is IDCANCEL, the row's Cancel button, which ends the program normally. Id 1003 opens the
// question with no step left to answer it, so the status is 3 although the click itself is traced
// as ok. Ids 1005 and 1006 set off the escaping exception and the window call from another thread,
// both ending with 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramStatus,
    ::testing::Values(
        StatusCase{"LoopEndsNormally", {R"({"do":"click","id":2})"}, {}, 0, {{"do", "click"}, {"ok", true}}},
        StatusCase{"ExitInstanceAnswers", {R"({"do":"click","id":2})"}, {{"PROBE_EXIT", "7"}}, 7, nullptr},
        StatusCase{"StartUpFails", {R"({"do":"answer","button":"ok"})"}, {{"PROBE_INIT", "fail"}}, 1,
                   {{"do", "answer"}, {"ok", true}}},
        StatusCase{"StepCannotBeDone", {R"({"do":"click","id":4242})"}, {}, 3,
                   {{"n", 1}, {"ok", false}, {"why", "no such control"}}},
        StatusCase{"BoxOpensWithNoStepsLeft", {R"({"do":"click","id":1003})"}, {}, 3, {{"ok", true}}},
        StatusCase{"UntilRunsOutOfTime", {R"({"do":"until","match":{"ev":"never"},"ms":200})"}, {}, 3,
                   {{"do", "until"}, {"ok", false}}},
        StatusCase{"MalformedStep", {R"({"do":"key","key":5})"}, {}, 3,
                   {{"do", "key"}, {"ok", false}, {"why", "malformed step"}}},
        StatusCase{"ExceptionEscapesAHandler", {R"({"do":"click","id":1005})"}, {}, 4, nullptr},
        StatusCase{"WindowCallFromAnotherThread", {R"({"do":"click","id":1006})"}, {}, 4, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramStatus, StartUpFailureShowsItsMessageFirst) {
  ProbeRun run({R"({"do":"answer","button":"ok"})"}, {{"PROBE_INIT", "fail"}});
  ASSERT_EQ(run.Wait(), 1);
  auto boxes = run.TraceOf("msgbox");
  ASSERT_EQ(boxes.size(), 1u);
  // 0x30 is MB_ICONEXCLAMATION with a plain OK button. The owner is null because InitInstance
  // shows the box before it creates the frame.
  EXPECT_TRUE(Matches(boxes[0], {{"id", 10000}, {"type", "0x30"}, {"caption", "Probe"}, {"owner", nullptr}}));
  EXPECT_TRUE(run.TraceOf("show").empty());
}

TEST(ProgramStatus, FatalErrorsLeaveALineOnStandardError) {
  // The ids of kThrow and kWrongThread, written out as text to be spliced into the step.
  for (const char* id : {"1005", "1006"}) {
    ProbeRun run({std::string(R"({"do":"click","id":)") + id + "}"});
    ASSERT_EQ(run.Wait(), 4);
    EXPECT_NE(run.Errors().find("fatal layer error"), std::string::npos) << run.Errors();
  }
}

struct ConfigCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::vector<std::string> steps;
};

class ConfigurationError : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigurationError, EndsWithTwoAndALine) {
  ProbeRun run(GetParam().steps, GetParam().environment);
  ASSERT_EQ(run.Wait(), 2);
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with the prefix.
  EXPECT_EQ(run.Errors().rfind("starter: ", 0), 0u) << run.Errors();
  EXPECT_TRUE(run.TraceOf("show").empty());
}

// In ScriptLineIsNoStep the first line is a valid click that alone would end the program with 0.
// Status 2 and no shown window mean that the bad second line is found before any step runs. A step
// that is readable but malformed, as in the table above, ends with 3 instead.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationError,
    ::testing::Values(ConfigCase{"BadClock", {{"STARTER_CLOCK", "sometimes"}}, {}},
                      ConfigCase{"UnknownPresenter", {{"STARTER_PRESENTER", "paper"}}, {}},
                      ConfigCase{"NoGtkInThisBuild", {{"STARTER_PRESENTER", "gtk"}}, {}},
                      ConfigCase{"UnreadableScript", {{"STARTER_SCRIPT", "/nonexistent/script"}}, {}},
                      ConfigCase{"ScriptLineIsNoStep", {}, {R"({"do":"click","id":2})", "click 2"}},
                      ConfigCase{"UnreadableHostFile", {{"STARTER_HOST", "/nonexistent/host.json"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace probe_test
