// What every tool shares: a short --help, and for the servers one port line on 127.0.0.1 and a
// clean end on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "tool_process.h"

namespace {

using namespace tooltest;

TEST(ToolCommands, HelpIsShortAndExitsZero) {
  for (const char* tool : {"release-builder/starter-release", "demo-login-server/starter-login-server",
                           "demo-file-server/starter-file-server"}) {
    SCOPED_TRACE(tool);
    const ToolResult result = RunTool(tool, {"--help"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(result.out.rfind("usage: ", 0), 0u) << result.out;
    EXPECT_LT(std::count(result.out.begin(), result.out.end(), '\n'), 60);
  }
}

// Port() returns only after the server has printed its line, so the signal does not hit a program
// that is still starting. Stop gives 128 + 15 = 143 when SIGTERM itself ends the process; a 0
// therefore shows that the server caught it and left on its own.
TEST(ToolCommands, ServersPrintTheirPortAndEndCleanlyOnSigterm) {
  testsupport::TempDir root("root");
  const std::vector<std::pair<const char*, std::vector<std::string>>> servers = {
      {"demo-login-server/starter-login-server", {"--url", "http://127.0.0.1:1/filelist.bin"}},
      {"demo-file-server/starter-file-server", {root.path().string()}},
  };
  for (const auto& [tool, args] : servers) {
    SCOPED_TRACE(tool);
    ToolProcess server(tool, args);
    const uint16_t port = server.Port();
    EXPECT_NE(port, 0) << server.Err();
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Err();
    // Checked after Stop, which drains the pipes, so messages written during shutdown count too.
    EXPECT_EQ(server.Err(), "");
  }
}

// The first server stays alive to the end of the test and holds the port that both others are told
// to use.
TEST(ToolCommands, ServersRefuseAPortInUse) {
  testsupport::TempDir root("root");
  ToolProcess first("demo-file-server/starter-file-server", {root.path().string()});
  const uint16_t port = first.Port();
  ASSERT_NE(port, 0);
  const std::vector<std::pair<const char*, std::vector<std::string>>> servers = {
      {"demo-login-server/starter-login-server", {"--url", "http://x/", "--port", std::to_string(port)}},
      {"demo-file-server/starter-file-server", {root.path().string(), "--port", std::to_string(port)}},
  };
  for (const auto& [tool, args] : servers) {
    SCOPED_TRACE(tool);
    // A server that wrongly got the port would keep running; the 10 second limit then gives status
    // -1 instead of 1.
    const ToolResult result = RunTool(tool, args, 10000);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot listen"), std::string::npos) << result.err;
  }
}

}  // namespace
