// A script driving a whole program: a modal dialog with a validated field, a message box, and
// the window lines in the order a person would see them.
#include <gtest/gtest.h>

#include "probe_run.h"

namespace probe_test {
namespace {

using json = nlohmann::json;

// Index of the first trace line with those members at or after start; -1 for none.
int Find(const std::vector<json>& trace, const json& match, int start = 0) {
  for (int i = start; i < static_cast<int>(trace.size()); ++i)
    if (Matches(trace[static_cast<std::size_t>(i)], match)) return i;
  return -1;
}

TEST(ProgramScript, DrivesTheDialogThroughAFailedValidation) {
  ProbeRun run({
      R"({"do":"click","id":1004})",
      R"({"do":"type","id":1010,"text":"65536"})",
      R"({"do":"key","key":"enter"})",
      R"({"do":"answer","button":"ok"})",
      R"({"do":"type","id":1010,"text":"8080"})",
      R"({"do":"click","id":1})",
      R"({"do":"close","w":"main"})",
  });
  ASSERT_EQ(run.Wait(), 0) << run.Errors();
  auto trace = run.Trace();
  for (const auto& step : run.TraceOf("script")) EXPECT_EQ(step["ok"], true) << step.dump();

  int dialog = Find(trace, {{"ev", "show"}, {"w", "137"}, {"title", "Port"}});
  ASSERT_GE(dialog, 0);
  int typed = Find(trace, {{"ev", "ctl"}, {"w", "137"}, {"id", 1010}, {"text", "65536"}}, dialog);
  ASSERT_GT(typed, dialog);
  int box = Find(trace, {{"ev", "msgbox"}, {"owner", "137"}, {"id", 61714}, {"type", "0x30"},
                         {"text", "1 から 65535 までの整数を入力してください。"}},
                 typed);
  ASSERT_GT(box, typed);
  int boxClosed = Find(trace, {{"ev", "close"}, {"w", "msgbox"}, {"result", "ok"}, {"by", "script"}}, box);
  ASSERT_GT(boxClosed, box);
  int closed = Find(trace, {{"ev", "close"}, {"w", "137"}, {"result", "ok"}, {"by", "script"}}, boxClosed);
  ASSERT_GT(closed, boxClosed);
  EXPECT_GT(Find(trace, {{"ev", "ctl"}, {"w", "137"}, {"id", 1010}, {"text", "8080"}}, boxClosed), boxClosed);
  EXPECT_GT(Find(trace, {{"ev", "hide"}, {"w", "main"}}, closed), closed);
}

TEST(ProgramScript, MainWindowIsCentredOnTheHostScreen) {
  testsupport::TempDir folder{"host"};
  testsupport::WriteFile(folder.path() / "host.json", R"({"screen": [800, 600]})");
  ProbeRun run({R"({"do":"click","id":2})"}, {{"STARTER_HOST", (folder.path() / "host.json").string()}});
  ASSERT_EQ(run.Wait(), 0) << run.Errors();
  auto shows = run.TraceOf("show");
  ASSERT_FALSE(shows.empty());
  // The row (171 x 45 units: 257 x 68) with a caption and a 3-pixel border: 263 x 94.
  EXPECT_TRUE(Matches(shows[0], {{"w", "main"}, {"title", "Probe"}, {"rect", {268, 253, 263, 94}},
                                 {"state", "normal"}, {"sysmenu", {"restore", "move", "size", "minimise", "maximise",
                                                                   "separator", "close"}}}))
      << shows[0].dump();
  EXPECT_EQ(run.Trace()[0]["clock"], "real");
}

TEST(ProgramScript, VirtualClockSkipsAWait) {
  ProbeRun run({R"({"do":"wait","ms":61000})", R"({"do":"click","id":2})"}, {{"STARTER_CLOCK", "virtual:1000"}});
  ASSERT_EQ(run.Wait(10000), 0) << run.Errors();
  auto trace = run.Trace();
  EXPECT_EQ(trace[0]["clock"], "virtual");
  EXPECT_GE(trace.back()["t"].get<long long>(), 61000);
}

}  // namespace
}  // namespace probe_test
