// Log output to files in the log folder, file rotation and the fall-back to the error stream.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fen_fixture.h"

namespace {

using fentest::FenTest;

class FenLog : public FenTest {};

TEST_F(FenLog, FileRotatesAfterTheMaximumSizeWasPassed) {
  fen_log_set_max_file_size(100);
  // The file count and size live as long as the process: a text above the limit makes the next
  // text start a file, whatever earlier tests wrote.
  fen_errout("%s\n", std::string(100, 'y').c_str());
  const std::string text(59, 'x');
  for (int i = 0; i < 3; ++i) fen_errout("%s\n", text.c_str());
  auto name = [&](int n) { return LogDir() / ("stderr." + std::to_string(getpid()) + "." + std::to_string(n)); };
  int first = 0;
  while (first < 1000 && !std::filesystem::exists(name(first))) ++first;
  if (testsupport::ReadFile(name(first)).find('y') != std::string::npos) ++first;
  EXPECT_EQ(testsupport::ReadFile(name(first)), text + "\n" + text + "\n");
  EXPECT_EQ(testsupport::ReadFile(name(first + 1)), text + "\n");
}

TEST_F(FenLog, VerboseTextsNeedALevelAboveZero) {
  fen_errout_verbose("hidden\n");
  fen_errout("shown\n");
  fen_log_set_level(1);
  fen_errout_verbose("verbose\n");
  EXPECT_EQ(LogText(), "shown\nverbose\n");
}

TEST_F(FenLog, AnUnopenableFolderSendsTextsToTheErrorStreamAndStillCounts) {
  fen_log_set_folder("/nonexistent/fen/log/folder");
  uint64_t opened = fen_stat_get()->log_files_opened;
  testing::internal::CaptureStderr();
  fen_errout("Fatal:1000 cannot initialize winsock\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal:1000 cannot initialize winsock\n");
  EXPECT_EQ(fen_stat_get()->log_files_opened, opened + 1);
}

TEST_F(FenLog, WithoutAFolderTextsGoToTheErrorStream) {
  fen_log_set_folder("");
  testing::internal::CaptureStderr();
  fen_errout("Note:%d\n", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Note:1\n");
}

}  // namespace
