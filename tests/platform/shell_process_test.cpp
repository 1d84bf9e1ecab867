// Process starts: argument splitting, program choice, the .bat rule, suspension, priority,
// detachment and the records tests read.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/shell/command_line.h"
#include "platform/shell/process.h"
#include "platform/test/drives.h"
#include "platform/test/faults.h"
#include "platform/test/processes.h"
#include "platform/test/reset.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "platform/thread/winthread.h"
#include "support/temp_home.h"

namespace {

using Args = std::vector<std::string>;

// Checks how command lines are split and quoted, and how CreateProcessA turns one into a host
// program with arguments, priority and detachment. The fixture mounts a temporary folder as drive
// C, and its tests either record starts without running them or let real shell scripts report back
// through files. A suspended start counts as started only at ResumeThread, so records and trace
// lines are expected from that point on. Both handles of a start have to be closed, also when the
// child never ran.
TEST(CommandLine, SplitsAsCreateProcessDoes) {
  struct Case {
    const char* line;
    Args args;
  } const cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"C:\\Program Files\\x.exe\" -a", {"C:\\Program Files\\x.exe", "-a"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      {"say \\\"hi\\\"", {"say", "\"hi\""}},
      {"C:\\dir\\ x\\y\\", {"C:\\dir\\", "x\\y\\"}},
      {"\"unclosed quote here", {"unclosed quote here"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(plat::SplitCommandLine(c.line), c.args);
  }
}

TEST(CommandLine, ShellQuoteLeavesNoByteToTheShell) {
  EXPECT_EQ(plat::ShellQuote(""), "''");
  // Within single quotes the shell leaves all bytes alone except the single quote itself. That one
  // is written by closing the quotes, adding \' and opening them again.
  EXPECT_EQ(plat::ShellQuote("it's 100%$HOME .exe"), "'it'\\''s 100%$HOME .exe'");
  EXPECT_EQ(plat::ShellQuote("`x` \\ \"y\""), "'`x` \\ \"y\"'");
}

// Gives each test its own drive C, with a folder whose name holds a blank so that unquoted paths
// can be tried.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "my dir");
    plat::test::SetDrive('C', dir_.path().string(), plat::DriveKind::Fixed);
  }
  void TearDown() override { plat::test::Reset(); }

  std::string Host(const std::string& name) const { return (dir_ / name).string(); }
  // Sets no execute bit; batch files do not need it, as they are handed to /bin/sh as an argument.
  void Script(const std::string& name, const std::string& body) const {
    testsupport::WriteFile(dir_ / name, "#!/bin/sh\n" + body);
  }
  // The real child writes its results into files; wait until it has (bounded real time).
  static bool WaitForFile(const std::string& path) {
    // Gives up after 1000 polls of 10 ms, about ten seconds, and returns false so that the
    // caller's assertion can report it.
    for (int i = 0; i < 1000; ++i) {
      if (std::filesystem::exists(path)) {
        // The file may exist before its content is written, so the child gets a moment to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The command line is taken by value because CreateProcessA wants a writable buffer.
  static BOOL Start(LPCSTR app, std::string cmd, DWORD flags, PROCESS_INFORMATION& info) {
    STARTUPINFOA startup{};
    startup.cb = 68;
    return CreateProcessA(app, cmd.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info);
  }
  // The process and its thread have separate handles. Closing both without a resume drops a
  // suspended child, so tests resume first when they want it to run.
  static void CloseBoth(PROCESS_INFORMATION& info) {
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
  }

  testsupport::TempDir dir_{"proc"};
};

TEST_F(Processes, RecordedCleanUpStartHasItsFields) {
  plat::test::RecordProcesses();
  Script("my dir/zqlcinst.bat", "exit 0\n");
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(nullptr, "C:\\my dir\\zqlcinst.bat", CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, info));
  EXPECT_TRUE(plat::test::Recorded().empty());  // not started before ResumeThread
  EXPECT_TRUE(SetThreadPriority(info.hThread, THREAD_PRIORITY_IDLE));
  // Raising the current thread and process must succeed but not touch the new child, whose record
  // still has to say idle below.
  EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
  // ResumeThread returns the suspend count from before the call: 1 for the held child, then 0. The
  // second call must not start it again, hence the single record expected below.
  EXPECT_EQ(ResumeThread(info.hThread), 1u);
  EXPECT_EQ(ResumeThread(info.hThread), 0u);
  CloseBoth(info);

  std::vector<plat::test::StartRecord> records = plat::test::Recorded();
  ASSERT_EQ(records.size(), 1u);
  const plat::test::StartRecord& r = records[0];
  EXPECT_EQ(r.kind, plat::test::StartRecord::Kind::Process);
  EXPECT_FALSE(r.app.has_value());
  EXPECT_EQ(r.cmd, "C:\\my dir\\zqlcinst.bat");
  // The unquoted path holds a blank, yet the whole line names an existing file, so it stays one
  // argument.
  EXPECT_EQ(r.argv, (Args{"/bin/sh", Host("my dir/zqlcinst.bat")}));
  // CREATE_SUSPENDED is 0x4 and IDLE_PRIORITY_CLASS is 0x40.
  EXPECT_EQ(r.flags, 0x44u);
  EXPECT_TRUE(r.idle);
  EXPECT_FALSE(r.run);
}

TEST_F(Processes, StartIsTracedWhenItWouldRun) {
  plat::test::StartUi();
  plat::test::RecordProcesses();
  Script("zqlcinst.bat", "exit 0\n");
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(nullptr, "C:\\zqlcinst.bat", CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, info));
  // The suspended start must not be traced yet; the line appears with the resume.
  EXPECT_TRUE(plat::test::TraceOf("process").empty());
  ResumeThread(info.hThread);
  CloseBoth(info);
  std::vector<nlohmann::ordered_json> lines = plat::test::TraceOf("process");
  plat::test::StopUi();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0]["app"].is_null());
  EXPECT_EQ(lines[0]["cmd"], "C:\\zqlcinst.bat");
  EXPECT_EQ(lines[0]["argv"], nlohmann::json::array({"/bin/sh", Host("zqlcinst.bat")}));
  // The trace writes the flags as hexadecimal text, while the record holds them as a number.
  EXPECT_EQ(lines[0]["flags"], "0x44");
  EXPECT_EQ(lines[0]["run"], false);
}

TEST_F(Processes, ProgramChoiceTable) {
  plat::test::RecordProcesses();
  // An empty file without an execute bit is enough here, because recorded starts are not run.
  testsupport::WriteFile(dir_ / "my dir/prog", "");
  struct Case {
    const char* app;
    const char* cmd;
    Args argv;
  } const cases[] = {
      {"C:\\my dir\\prog", "prog x \"y z\"", {Host("my dir/prog"), "x", "y z"}},
      {"C:\\my dir\\prog", nullptr, {Host("my dir/prog")}},
      {nullptr, "C:\\my dir\\prog", {Host("my dir/prog")}},
      {nullptr, "\"C:\\my dir\\prog\" x", {Host("my dir/prog"), "x"}},
      {nullptr, "C:\\my dir\\prog x", {Host("my") , "dir\\prog", "x"}},
      {nullptr, "C:\\RUN.CMD a", {"/bin/sh", Host("RUN.CMD"), "a"}},
  };
  // With an application name, that file is the program and the command line supplies only what
  // follows its first word. Without one, an unquoted line that as a whole names a file is the
  // program; otherwise it is cut at the first blank, so C:\my dir\prog x gives the program C:\my
  // with dir\prog and x. Batch files, in either letter case, go behind /bin/sh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd != nullptr ? c.cmd : c.app);
    PROCESS_INFORMATION info{};
    STARTUPINFOA startup{};
    std::string cmd = c.cmd != nullptr ? c.cmd : "";
    // A null command line has to be passed on as null, as it is a different case from an empty
    // one.
    ASSERT_TRUE(CreateProcessA(c.app, c.cmd != nullptr ? cmd.data() : nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    CloseBoth(info);
    ASSERT_FALSE(plat::test::Recorded().empty());
    EXPECT_EQ(plat::test::Recorded().back().argv, c.argv);
  }
}

TEST_F(Processes, BadStartsFail) {
  testsupport::WriteFile(dir_ / "plain.txt", "not a program");
  struct Case {
    const char* cmd;
    DWORD flags;
    DWORD error;
  } const cases[] = {
      {"C:\\missing.exe", 0, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\missing.exe", 0, ERROR_PATH_NOT_FOUND},
      {"C:\\plain.txt", 0, ERROR_ACCESS_DENIED},
      {"\"C:\\my dir\"", 0, ERROR_ACCESS_DENIED},
      {"C:\\my dir", 0, ERROR_FILE_NOT_FOUND},
      {"\\\\srv\\share\\x.exe", 0, ERROR_BAD_NETPATH},
      {"", 0, ERROR_INVALID_PARAMETER},
      {"C:\\plain.txt", DEBUG_PROCESS, ERROR_INVALID_PARAMETER},
  };
  // Quoted, the folder itself is the program and access is denied. Unquoted, the line is cut at
  // its blank, and C:\my does not exist. A missing file and a missing folder also give different
  // codes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(Start(nullptr, c.cmd, c.flags, info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  // The explicit length is needed because the text contains zero bytes, at which a plain literal
  // would end.
  testsupport::WriteFile(dir_ / "bad.exe", std::string("MZ\x90\0\3\0", 6));
  // With the execute bit the file gets past the refusal that plain.txt met, so the error comes
  // from its format.
  std::filesystem::permissions(dir_ / "bad.exe", std::filesystem::perms::owner_all);
  PROCESS_INFORMATION bad{};
  EXPECT_FALSE(Start(nullptr, "C:\\bad.exe", 0, bad));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  // Held back, the same file is not executed yet, so the creation succeeds and the format error
  // surfaces at ResumeThread.
  ASSERT_TRUE(Start(nullptr, "C:\\bad.exe", CREATE_SUSPENDED, bad));
  EXPECT_EQ(ResumeThread(bad.hThread), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  CloseBoth(bad);

  Script("ok.bat", "exit 0\n");
  // Aims the fault at the very next call, whatever number of starts came before.
  plat::test::Fail("CreateProcessA", plat::test::FaultCalls("CreateProcessA") + 1);
  PROCESS_INFORMATION info{};
  EXPECT_FALSE(Start(nullptr, "C:\\ok.bat", 0, info));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // Neither the refused starts nor the resume that failed may be recorded.
  EXPECT_TRUE(plat::test::Recorded().empty());
}

// The script reports what it got and where it runs: arguments, standard input, session, nice
// value and open descriptors.
TEST_F(Processes, BatchRunsDetachedAtIdlePriorityWithNothingInherited) {
  const std::string out = Host("out");
  std::filesystem::create_directory(out);
  // The stat file comes last and is renamed into place, so once the test sees it, it is complete
  // and so are the three files before it.
  Script("my dir/report.bat",
         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "/args'\n"
         "readlink /proc/$$/fd/0 > '" + out + "/stdin'\n"
         "ls /proc/$$/fd > '" + out + "/fds'\n"
         "cat /proc/$$/stat > '" + out + "/stat.tmp'\n"
         "mv '" + out + "/stat.tmp' '" + out + "/stat'\n");
  int leaked = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GE(leaked, 0);
  // A fixed high number is easy to look for in the child's list. The copy made by dup2 has no
  // close-on-exec flag, so an ordinary exec would pass it on.
  int high = ::dup2(leaked, 77);
  ASSERT_EQ(high, 77);

  PROCESS_INFORMATION info{};
  // Single quotes mean nothing to the splitter, so 'x' arrives with them, and the escaped quote
  // arrives as a plain one.
  ASSERT_TRUE(Start(nullptr, "\"C:\\my dir\\report.bat\" one \"two words\" 'x' \\\"q", IDLE_PRIORITY_CLASS, info));
  ASSERT_NE(info.dwProcessId, 0u);
  ASSERT_TRUE(WaitForFile(out + "/stat"));
  CloseBoth(info);
  ::close(high);
  ::close(leaked);

  EXPECT_EQ(testsupport::ReadFile(out + "/args"), "one\ntwo words\n'x'\n\"q\n");
  EXPECT_EQ(testsupport::ReadFile(out + "/stdin"), "/dev/null\n");
  std::istringstream fds(testsupport::ReadFile(out + "/fds"));
  for (std::string fd; fds >> fd;) EXPECT_NE(fd, "77");
  std::string stat = testsupport::ReadFile(out + "/stat");
  // The program name stands in parentheses and may itself hold blanks, so splitting starts after
  // the last closing one. The first value is then field 3 of the line, which puts the session,
  // field 6, at index 3 and the nice value, field 19, at index 16.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string v; fields >> v;) values.push_back(v);
  ASSERT_GT(values.size(), 17u);
  EXPECT_EQ(values[3], std::to_string(info.dwProcessId));  // session: its own
  EXPECT_EQ(values[16], "19");                              // nice
  ASSERT_FALSE(plat::test::Recorded().empty());
  EXPECT_TRUE(plat::test::Recorded().back().run);
}

TEST_F(Processes, SuspendedStartWaitsForResumeAndIsDroppedWithoutIt) {
  Script("touch.bat", "touch \"$1\"\n");
  const std::string marker = Host("marker");
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(Start(nullptr, "C:\\touch.bat " + marker, CREATE_SUSPENDED, info));
  // Long enough for a script that was wrongly started to leave its marker.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(ResumeThread(info.hThread), 1u);
  EXPECT_TRUE(WaitForFile(marker));
  CloseBoth(info);

  const std::string dropped = Host("dropped");
  ASSERT_TRUE(Start(nullptr, "C:\\touch.bat " + dropped, CREATE_SUSPENDED, info));
  CloseBoth(info);  // the held child has ended when the last handle is gone
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(dropped));
  // Only the resumed start counts; the dropped one leaves no record.
  EXPECT_EQ(plat::test::Recorded().size(), 1u);
}

}  // namespace
