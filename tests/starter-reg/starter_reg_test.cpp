// starter-reg run as users run it: output, store contents and exit statuses.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/registry_store.h"
#include "support/temp_home.h"

namespace {

// Runs the built tool in a child process for each command and compares its two output streams and
// exit status with exact expectations. Nothing is kept in memory between commands: what one sets,
// the next can see only through the store on disk, whose folder is removed before each test. The
// tests hold the tool to four statuses: 0 for success, 1 for a key or value that is not there, 2
// for wrong arguments or a bad host file, and 3 for a store that cannot be parsed.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Takes ownership of the descriptor and closes it. The end of the text comes only when every write
// end of the pipe is closed, so the parent must close its own copies before calling this.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// Runs the tool with the test's environment (its HOME and XDG folders), plus STARTER_HOST when given.
Result RunTool(const std::vector<std::string>& args, const std::string& hostFile = "") {
  const std::string tool = std::string(STARTER_BINARY_DIR) + "/tools/starter-reg/starter-reg";
  int out[2];
  int err[2];
  // The default result has status -1, which no test expects, so a failed set-up cannot pass for a
  // run of the tool.
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // A STARTER_HOST inherited from the shell that runs the tests would change how paths map to
    // drives, so it is removed when the test gives none.
    if (hostFile.empty()) {
      ::unsetenv("STARTER_HOST");
    } else {
      ::setenv("STARTER_HOST", hostFile.c_str(), 1);
    }
    // The pointers refer to strings that live until execv replaces the process. The list must end
    // with a null pointer.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(tool.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Result result;
  result.out = Drain(out[0]);
  result.err = Drain(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A tool ended by a signal has no exit status and is reported as -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The spaces need no quoting, as the arguments go straight to execv without a shell.
const std::string kKey = "HKCU\\Software\\BRELSTONE\\Kardena Online HD";

class StarterReg : public ::testing::Test {
 protected:
  // Removes the store's whole folder, not just the file. The tests that expect no store to exist
  // afterwards depend on this.
  void SetUp() override { std::filesystem::remove_all(std::filesystem::path(plat::registry::StorePath()).parent_path()); }
};

TEST_F(StarterReg, SetThenGetEachType) {
  // 4294967295 is 2^32 - 1, the largest dword. Binary data may be given in capitals but is shown
  // in small letters, and an empty string is shown as a bare line end.
  struct Case {
    const char* type;
    const char* data;
    const char* shown;
  } const cases[] = {
      {"sz", "login.example:9070", "login.example:9070\n"},
      {"expand_sz", "%HOME%\\x", "%HOME%\\x\n"},
      {"dword", "4294967295", "4294967295\n"},
      {"binary", "00FF10", "00ff10\n"},
      {"sz", "", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case writes the same value name, so from the second on it must replace both the type
    // and the data.
    Result set = RunTool({"set", kKey, "Value", c.type, c.data});
    EXPECT_EQ(set.status, 0) << set.err;
    // The key is given with slashes and without HKCU, and the name in small letters, yet it must
    // find the value set above.
    Result get = RunTool({"get", "Software/BRELSTONE/Kardena Online HD", "value"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, c.shown);
  }
}

TEST_F(StarterReg, PathStoresTheWindowsFormThroughTheHostFile) {
  const std::string home = std::getenv("HOME");
  // No shell expands the tilde here, so the tool has to do it from HOME.
  Result set = RunTool({"set", kKey, "GameFolder", "path", "~/Games/K"});
  ASSERT_EQ(set.status, 0) << set.err;
  std::string windows;
  // Without a host file, drive C stands for the root: with HOME at /tmp/h the stored text is
  // C:\tmp\h\Games\K.
  for (char c : home + "/Games/K") windows += c == '/' ? '\\' : c;
  EXPECT_EQ(RunTool({"get", kKey, "GameFolder"}).out, "C:" + windows + "\n");

  testsupport::TempDir dir("reghost");
  std::string host = (dir / "host.json").string();
  // D lies inside C: C is the home folder and D its Games folder. A path below both must go to the
  // deeper one, so Games/K becomes D:\K and not C:\Games\K.
  testsupport::WriteFile(host, "{\"drives\": {\"C\": {\"path\": \"" + home + "\"}, \"D\": {\"path\": \"" + home +
                                   "/Games\", \"kind\": \"removable\"}}}");
  ASSERT_EQ(RunTool({"set", kKey, "GameFolder", "path", home + "/Games/K"}, host).status, 0);
  // Read back without the host file, which shows that the store holds the finished Windows text.
  EXPECT_EQ(RunTool({"get", kKey, "GameFolder"}).out, "D:\\K\n");
  // The path is normalised before it is mapped: x/../y/ shrinks to y, and the last slash goes.
  ASSERT_EQ(RunTool({"set", kKey, "Other", "path", home + "/x/../y/"}, host).status, 0);
  EXPECT_EQ(RunTool({"get", kKey, "Other"}).out, "C:\\y\n");

  // A number in place of the drive table is a host file error, and the message must name the
  // member at fault.
  testsupport::WriteFile(host, "{\"drives\": 3}");
  Result bad = RunTool({"set", kKey, "GameFolder", "path", "/x"}, host);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("drives"), std::string::npos);
}

TEST_F(StarterReg, ListShowsKeysBelowAsInTheStore) {
  ASSERT_EQ(RunTool({"set", kKey, "GameFolder", "sz", "C:\\g"}).status, 0);
  ASSERT_EQ(RunTool({"set", kKey + "\\Login", "Server", "sz", "login.example:9070"}).status, 0);
  ASSERT_EQ(RunTool({"set", "HKCU\\Software\\Other", "N", "dword", "7"}).status, 0);
  Result list = RunTool({"list", kKey});
  EXPECT_EQ(list.status, 0);
  // The comparison is exact, layout included, so the unrelated key must be absent. Backslashes are
  // doubled twice, once for JSON and once for C++: four here are one in the key.
  EXPECT_EQ(list.out,
            "{\n"
            "  \"Software\\\\BRELSTONE\\\\Kardena Online HD\": {\"GameFolder\": {\"type\": \"REG_SZ\", \"text\": \"C:\\\\g\"}},\n"
            "  \"Software\\\\BRELSTONE\\\\Kardena Online HD\\\\Login\": {\"Server\": {\"type\": \"REG_SZ\", \"text\": "
            "\"login.example:9070\"}}}\n");
  Result all = RunTool({"list"});
  EXPECT_NE(all.out.find("Software\\\\Other"), std::string::npos);
  EXPECT_EQ(RunTool({"list", "HKCU\\Software\\BRELSTONE"}).status, 0);  // above a stored key
  EXPECT_EQ(RunTool({"list", "HKCU\\Software\\Nothing"}).status, 1);
}

TEST_F(StarterReg, DeleteRemovesAValueOrAKeyWithEverythingBelow) {
  ASSERT_EQ(RunTool({"set", kKey, "A", "sz", "1"}).status, 0);
  ASSERT_EQ(RunTool({"set", kKey, "B", "sz", "2"}).status, 0);
  ASSERT_EQ(RunTool({"set", kKey + "\\Login", "Server", "sz", "s"}).status, 0);
  // The value was stored as A, so names are matched without regard to case when deleting too.
  EXPECT_EQ(RunTool({"delete", kKey, "a"}).status, 0);
  EXPECT_EQ(RunTool({"get", kKey, "A"}).status, 1);
  EXPECT_EQ(RunTool({"get", kKey, "B"}).out, "2\n");
  EXPECT_EQ(RunTool({"delete", kKey, "A"}).status, 1);
  // This key holds no value of its own, only keys below it. Deleting it must still succeed and
  // take them all along.
  EXPECT_EQ(RunTool({"delete", "HKCU\\Software\\BRELSTONE"}).status, 0);
  EXPECT_EQ(RunTool({"get", kKey + "\\Login", "Server"}).status, 1);
  EXPECT_EQ(RunTool({"delete", "HKCU\\Software\\BRELSTONE"}).status, 1);
}

TEST_F(StarterReg, ExitStatuses) {
  // The dword cases lie just outside the range on both sides: 4294967296 is 2^32, and -1 is below
  // zero. The binary case has an odd number of digits, so its last byte is incomplete.
  struct Case {
    std::vector<std::string> args;
    int status;
  } const cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"get", kKey}, 2},
      {{"get", kKey, "Missing"}, 1},
      {{"set", kKey, "N", "dword", "4294967296"}, 2},
      {{"set", kKey, "N", "dword", "-1"}, 2},
      {{"set", kKey, "N", "binary", "abc"}, 2},
      {{"set", kKey, "N", "qword", "1"}, 2},
      {{"set", "HKLM\\Software\\X", "N", "sz", "x"}, 2},
      {{"delete", "HKCU"}, 2},
      {{"list", "a", "b"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    Result result = RunTool(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 2) {
      EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
  }
  // None of these commands may leave a store behind, not even the set commands refused for their
  // data.
  EXPECT_FALSE(std::filesystem::exists(plat::registry::StorePath()));
}

TEST_F(StarterReg, HelpPrintsTheUsageAndSucceeds) {
  for (const char* asked : {"--help", "-h", "help"}) {
    SCOPED_TRACE(asked);
    Result result = RunTool({asked});
    EXPECT_EQ(result.status, 0) << result.err;
    // Searching backwards from position 0 can match only at the start, so this tests the first
    // line and leaves the rest of the usage text free.
    EXPECT_EQ(result.out.rfind("usage: starter-reg get KEY NAME\n", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(RunTool({"--help", "get"}).status, 2);
  EXPECT_FALSE(std::filesystem::exists(plat::registry::StorePath()));
}

TEST_F(StarterReg, CorruptStoreIsStatus3AndStaysByteIdentical) {
  std::filesystem::create_directories(std::filesystem::path(plat::registry::StorePath()).parent_path());
  // The text breaks off inside an open array, so it is not valid JSON.
  const std::string corrupt = "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": [";
  testsupport::WriteFile(plat::registry::StorePath(), corrupt);
  EXPECT_EQ(RunTool({"get", kKey, "GameFolder"}).status, 3);
  EXPECT_EQ(RunTool({"set", kKey, "GameFolder", "sz", "x"}).status, 3);
  EXPECT_EQ(RunTool({"delete", kKey}).status, 3);
  EXPECT_EQ(RunTool({"list"}).status, 3);
  // Set and delete must refuse to write here, as a fresh store in its place would lose whatever
  // the user could still rescue from the damaged one.
  EXPECT_EQ(testsupport::ReadFile(plat::registry::StorePath()), corrupt);
}

}  // namespace
