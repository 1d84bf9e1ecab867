// The script's `until`: a step waits for a trace line written since the previous step, looking at
// each line once, while the presenter keeps only the lines the script may still look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/present/script.h"
#include "platform/present/trace_presenter.h"

namespace {

using json = nlohmann::ordered_json;

// A presenter that writes its lines to a file and keeps them for the script only, and the script
// given, driven by hand: each Step() stands for one paint point.
class ScriptUntil : public ::testing::Test {
 protected:
  void Run(const std::vector<std::string>& steps) {
    std::string error;
    script = plat::Script::Parse(steps, &error);
    ASSERT_NE(script, nullptr) << error;
    script->Attach(&trace);
  }
  // The script's own lines for step n, read back from the file.
  std::vector<json> ReportsOf(int n) {
    std::vector<json> out;
    std::fflush(file);
    std::rewind(file);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
      json line = json::parse(buffer);
      if (line["ev"] == "script" && line["n"] == n) out.push_back(line);
    }
    std::fseek(file, 0, SEEK_END);
    return out;
  }
  void Write(json line) { trace.Write(std::move(line)); }

  std::FILE* file = std::tmpfile();
  plat::TracePresenter trace{file, true, plat::KeptLines::ForScript};
  std::unique_ptr<plat::Script> script;
};

TEST_F(ScriptUntil, MatchesOnlyALineWrittenAfterThePreviousStep) {
  Run({R"({"do":"until","match":{"ev":"go"},"ms":3600000})", R"({"do":"until","match":{"ev":"go","n":2},"ms":3600000})"});
  Write(json{{"ev", "go"}, {"n", 2}});
  EXPECT_TRUE(script->Step());
  ASSERT_EQ(ReportsOf(1).size(), 1u);
  EXPECT_EQ(ReportsOf(1)[0]["ok"], true);

  // The line that ended the first step came before the second one's mark: it must not end it too.
  EXPECT_TRUE(script->Step());  // the second step begins
  EXPECT_FALSE(script->Step());
  EXPECT_TRUE(ReportsOf(2).empty());
  EXPECT_FALSE(script->Finished());

  // Lines that match only in part, or under another name, do not end it either.
  const json nearMisses[] = {
      {{"ev", "go"}, {"n", 3}},  // a member with another value
      {{"ev", "go"}},            // a member missing
      {{"ev", "gone"}, {"n", 2}},
      {{"ev", "go"}, {"n", "2"}},  // a text where a number is asked for
  };
  for (const json& line : nearMisses) {
    Write(line);
    EXPECT_FALSE(script->Step()) << line.dump();
  }
  EXPECT_TRUE(ReportsOf(2).empty());

  // Several lines between two paint points, the matching one among them.
  Write(json{{"ev", "noise"}});
  Write(json{{"ev", "go"}, {"n", 2}, {"extra", true}});
  Write(json{{"ev", "noise"}});
  EXPECT_TRUE(script->Step());
  ASSERT_EQ(ReportsOf(2).size(), 1u);
  EXPECT_EQ(ReportsOf(2)[0]["ok"], true);
  EXPECT_TRUE(script->Finished());
}

TEST_F(ScriptUntil, KeptLinesStayFewWhileAStepWaitsThroughManyLines) {
  // Long limits: the steps wait on lines only, never on time.
  Run({R"({"do":"until","match":{"ev":"done"},"ms":3600000})", R"({"do":"until","match":{"ev":"later"},"ms":3600000})"});
  constexpr int kLines = 4000;
  EXPECT_TRUE(script->Step());  // the first step begins
  std::size_t mostKept = 0;
  for (int i = 0; i < kLines; ++i) {
    trace.Write(json{{"ev", "ctl"}, {"pos", i}});
    if (i % 4 == 3) {
      EXPECT_FALSE(script->Step()) << "line " << i;
      mostKept = std::max(mostKept, trace.Lines().size());
    }
  }
  EXPECT_LE(mostKept, 4u);
  EXPECT_EQ(trace.LineCount(), static_cast<std::size_t>(kLines));

  // The matching line after all those is still found, once.
  trace.Write(json{{"ev", "done"}});
  EXPECT_TRUE(script->Step());
  std::vector<json> kept = trace.Lines();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back()["ev"], "script");
  EXPECT_EQ(kept.back()["n"], 1);
  EXPECT_EQ(kept.back()["ok"], true);

  // The next step begins: lines before its mark are let go.
  EXPECT_TRUE(script->Step());
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_FALSE(script->Finished());
}

TEST_F(ScriptUntil, NoLinesAreKeptOnceTheStepsAreDone) {
  Run({});
  for (int i = 0; i < 1000; ++i) {
    trace.Write(json{{"ev", "ctl"}, {"pos", i}});
    EXPECT_FALSE(script->Step());
  }
  EXPECT_TRUE(trace.Lines().empty());
  EXPECT_EQ(trace.LineCount(), 1000u);
}

TEST(TracePresenterKeptLines, EveryLineIsKeptForTheTestsTrace) {
  plat::TracePresenter trace(nullptr, false, plat::KeptLines::Every);
  std::string error;
  auto script = plat::Script::Parse({R"({"do":"until","match":{"ev":"never"},"ms":3600000})"}, &error);
  ASSERT_NE(script, nullptr) << error;
  script->Attach(&trace);
  for (int i = 0; i < 100; ++i) {
    trace.Write(json{{"ev", "ctl"}, {"pos", i}});
    script->Step();
  }
  std::vector<json> kept = trace.Lines();
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front()["pos"], 0);
  EXPECT_EQ(kept.back()["pos"], 99);
}

}  // namespace
