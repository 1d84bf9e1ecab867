// The starter as a user sees it: the main window, the first pages, Cancel.
#include <gtest/gtest.h>

#include <csignal>

#include "starter/starter_run.h"

namespace {

using json = nlohmann::ordered_json;

// The last traced state of a wizard button before the trace line with the given sequence number.
json ButtonBefore(const StarterRun& run, int id, int64_t seq) {
  // Stays null when the button has no traced state yet. A lookup of "en" in it then gives null,
  // which equals neither true nor false, so the caller's expectation fails.
  json last;
  for (const auto& line : run.Trace()) {
    // Relies on the trace being in rising order of sequence numbers, because the first line at or
    // past the limit ends the search.
    if (line["seq"].get<int64_t>() >= seq) break;
    // Later matches overwrite earlier ones, so the state nearest to the limit is left at the end.
    if (line["ev"] == "ctl" && line["w"] == "main/102" && line["id"] == id) last = line;
  }
  return last;
}

// Counts from zero, so nth = 1 asks for the second show of a window. The -1 for a missing show is
// below any number the callers accept, so their ASSERT_GT checks stop the test.
int64_t SeqOfShow(const StarterRun& run, const std::string& window, int nth = 0) {
  auto shows = run.Find({{"ev", "show"}, {"w", window}});
  if (static_cast<int>(shows.size()) <= nth) return -1;
  return shows[nth]["seq"].get<int64_t>();
}

TEST(StarterWizard, WalksTheFirstPagesAndCancels) {
  StarterRun run("walk", {
      R"({"do":"until","match":{"ev":"show","w":"main"}})",
      R"({"do":"click","id":1003})",
      R"({"do":"click","id":1003})",
      R"({"do":"click","id":1002})",
      R"({"do":"click","id":1002})",
      R"({"do":"click","id":2})",
      R"({"do":"answer","button":"no"})",
      R"({"do":"click","id":2})",
      R"({"do":"answer","button":"yes"})",
  });
  ASSERT_EQ(run.Wait(), 0);

  auto mains = run.Find({{"ev", "show"}, {"w", "main"}});
  ASSERT_FALSE(mains.empty());
  EXPECT_EQ(mains[0]["title"], "カルデナ Online HD インストーラー Ver.1.5");
  EXPECT_FALSE(run.Find({{"ev", "ctl"}, {"w", "main/102/136"}, {"id", 1004},
                         {"text", "「カルデナ Online HD」インストーラーへようこそ"}})
                   .empty());

  // Each page is shown in the order of the walk, with the buttons its flags give.
  const int64_t select = SeqOfShow(run, "main/102/142");
  const int64_t options = SeqOfShow(run, "main/102/131");
  // The second show of this page proves that the two clicks on 1002 led back to it after the
  // options page.
  const int64_t welcomeAgain = SeqOfShow(run, "main/102/129", 1);
  ASSERT_GT(select, 0);
  ASSERT_GT(options, select);
  ASSERT_GT(welcomeAgain, options);
  // These are the states just before the next page appears, so they belong to the page being left:
  // there 1002 is disabled and 1003 and 2 are enabled.
  EXPECT_EQ(ButtonBefore(run, 1002, select)["en"], false);
  EXPECT_EQ(ButtonBefore(run, 1003, select)["en"], true);
  EXPECT_EQ(ButtonBefore(run, 2, select)["en"], true);
  EXPECT_EQ(ButtonBefore(run, 1002, options)["en"], true);
  EXPECT_EQ(ButtonBefore(run, 1003, options)["en"], true);

  auto boxes = run.Find({{"ev", "msgbox"}, {"id", 12000}});
  // Both clicks on button 2 ask the question. The answer "no" must leave the wizard running for
  // the second click, and "yes" ends it with status 0.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["text"], "インストールをキャンセルしますか？");
  EXPECT_EQ(boxes[0]["buttons"], json::array({"yes", "no"}));
  EXPECT_EQ(run.Find({{"ev", "exit"}, {"status", 0}}).size(), 1u);
}

TEST(StarterWizard, SecondCopyEndsSilentlyAndActivatesTheFirst) {
  StarterRun first("first", {
      R"({"do":"until","match":{"ev":"show","w":"main"}})",
      R"({"do":"until","match":{"ev":"foreground","w":"main"},"ms":30000})",
      R"({"do":"click","id":2})",
      R"({"do":"answer","button":"yes"})",
  });
  // The second copy may start only after the window of the first is up, otherwise it would be open
  // which of them counts as first.
  ASSERT_TRUE(first.WaitForLine({"\"ev\":\"show\"", "\"w\":\"main\""}));

  StarterRun second("second", {});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_TRUE(second.Find({{"ev", "show"}}).empty());
  EXPECT_TRUE(second.Find({{"ev", "msgbox"}}).empty());

  EXPECT_EQ(first.Wait(), 0);
  EXPECT_FALSE(first.Find({{"ev", "foreground"}, {"w", "main"}}).empty());
}

TEST(StarterWizard, KilledCopyDoesNotBlockTheNextStart) {
  // The second step waits up to a minute for an event called "never", which keeps this copy
  // running until the kill.
  StarterRun first("killed", {
      R"({"do":"until","match":{"ev":"show","w":"main"}})",
      R"({"do":"until","match":{"ev":"never"},"ms":60000})",
  });
  ASSERT_TRUE(first.WaitForLine({"\"ev\":\"show\"", "\"w\":\"main\""}));
  // SIGKILL cannot be caught, so the copy gets no chance to clean up after itself, and the next
  // start meets whatever it left behind.
  first.Kill(SIGKILL);
  first.Wait();

  StarterRun next("next", {
      R"({"do":"until","match":{"ev":"show","w":"main"}})",
      R"({"do":"click","id":2})",
      R"({"do":"answer","button":"yes"})",
  });
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_FALSE(next.Find({{"ev", "show"}, {"w", "main"}}).empty());
}

}  // namespace
