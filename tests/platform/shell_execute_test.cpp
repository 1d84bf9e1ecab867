// Shell opens: URLs and documents through xdg-open, executables with their parameters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/lasterror.h"
#include "platform/shell/shell_execute.h"
#include "platform/test/drives.h"
#include "platform/test/faults.h"
#include "platform/test/processes.h"
#include "platform/test/reset.h"
#include "platform/test/trace.h"
#include "platform/test/ui_fixture.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Opens documents, addresses and programs through ShellExecuteExA and ShellExecuteA and checks
// what came of it. Each test works on a temporary folder mounted as drive C, so Windows paths go
// in and host paths come out. After RecordProcesses an open leaves only a record with run false,
// while the last test skips that call and starts a real script. The records, the drive and the
// planted fault are state shared by the process, which is why TearDown resets it.
class ShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::SetDrive('C', dir_.path().string(), plat::DriveKind::Fixed);
    testsupport::WriteFile(dir_ / "kardoHD.exe", "MZ");
    // The script writes each argument on its own line into a file named like itself plus .out, so
    // a wrongly split argument shows up as an extra line.
    testsupport::WriteFile(dir_ / "run me", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.out\"\n");
    // The execute bit is what separates the two files: the table expects this one to be started
    // directly and kardoHD.exe to go through xdg-open.
    fs::permissions(dir_ / "run me", fs::perms::owner_all);
  }
  void TearDown() override { plat::test::Reset(); }
  std::string Host(const std::string& name) const { return (dir_ / name).string(); }

  // A handle passed out through process belongs to the caller, who has to close it.
  static BOOL OpenEx(LPCSTR verb, LPCSTR file, LPCSTR params, ULONG mask = 0, HANDLE* process = nullptr) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = 60;
    info.fMask = mask;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = params;
    info.nShow = 5;
    BOOL ok = ShellExecuteExA(&info);
    if (process != nullptr) *process = info.hProcess;
    return ok;
  }

  testsupport::TempDir dir_{"open"};
};

TEST_F(ShellOpen, RecordedOpensTable) {
  plat::test::RecordProcesses();
  struct Case {
    const char* verb;
    const char* file;
    const char* params;
    std::string recordedFile;
    Args tail;  // the arguments after the program
    bool xdg;
  } const cases[] = {
      {"open", "http://portal.example/x?a=1&b", nullptr, "http://portal.example/x?a=1&b", {"http://portal.example/x?a=1&b"}, true},
      {nullptr, "\"C:\\kardoHD.exe\"", nullptr, "C:\\kardoHD.exe", {Host("kardoHD.exe")}, true},
      {"OPEN", "C:\\run me", "-a \"b c\" $HOME", "C:\\run me", {"-a", "b c", "$HOME"}, false},
      {nullptr, "C:\\", nullptr, "C:\\", {dir_.path().string()}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(OpenEx(c.verb, c.file, c.params));
    // Records pile up across the cases, so the newest one belongs to the open just made.
    plat::test::StartRecord r = plat::test::Recorded().back();
    EXPECT_EQ(r.kind, plat::test::StartRecord::Kind::Shell);
    // A null verb is recorded as an empty string, and a given one keeps its case, as OPEN does.
    EXPECT_EQ(r.verb, c.verb != nullptr ? c.verb : "");
    EXPECT_EQ(r.file, c.recordedFile);
    EXPECT_EQ(r.show, 5);
    EXPECT_FALSE(r.run);
    ASSERT_FALSE(r.argv.empty());
    if (c.xdg) {
      EXPECT_EQ(fs::path(r.argv[0]).filename(), "xdg-open");
    } else {
      EXPECT_EQ(r.argv[0], Host("run me"));
    }
    // The record's file keeps the Windows path without its quotes, while these arguments carry the
    // host path. That $HOME arrives unchanged shows that no shell expanded it.
    EXPECT_EQ(Args(r.argv.begin() + 1, r.argv.end()), c.tail);
  }
  HINSTANCE answer = ShellExecuteA(nullptr, "open", "http://portal.example/", nullptr, nullptr, 1);
  // ShellExecuteA reports through the value of its handle: above 32 means success, and smaller
  // numbers are error codes.
  EXPECT_GT(reinterpret_cast<INT_PTR>(answer), 32);
}

TEST_F(ShellOpen, FailuresAnswerSmallNumbers) {
  plat::test::RecordProcesses();
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "C:\\missing.exe", nullptr, nullptr, 1)), SE_ERR_FNF);
  EXPECT_FALSE(OpenEx(nullptr, "C:\\missing.exe", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(OpenEx("print", "C:\\kardoHD.exe", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // FaultCalls gives the calls counted so far, so adding one plants the fault on the next call
  // whatever ran before it.
  plat::test::Fail("ShellExecuteExA", plat::test::FaultCalls("ShellExecuteExA") + 1);
  EXPECT_FALSE(OpenEx(nullptr, "C:\\kardoHD.exe", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // None of the failed opens above may leave a record.
  EXPECT_TRUE(plat::test::Recorded().empty());
}

TEST_F(ShellOpen, OpenIsTraced) {
  plat::test::StartUi();
  plat::test::RecordProcesses();
  ASSERT_TRUE(OpenEx(nullptr, "\"C:\\kardoHD.exe\"", nullptr));
  // The trace is read before StopUi ends the session that StartUi opened.
  std::vector<nlohmann::ordered_json> lines = plat::test::TraceOf("shell");
  plat::test::StopUi();
  ASSERT_EQ(lines.size(), 1u);
  // A missing verb stays null in the trace, unlike in the record, where it becomes an empty
  // string.
  EXPECT_TRUE(lines[0]["verb"].is_null());
  EXPECT_EQ(lines[0]["file"], "C:\\kardoHD.exe");
  EXPECT_TRUE(lines[0]["params"].is_null());
  EXPECT_EQ(lines[0]["show"], 5);
  EXPECT_EQ(lines[0]["run"], false);
}

TEST_F(ShellOpen, ExecutableRunsWithItsParameters) {
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenEx(nullptr, "C:\\run me", "one \"two words\"", SEE_MASK_NOCLOSEPROCESS, &process));
  EXPECT_NE(process, nullptr);
  EXPECT_TRUE(CloseHandle(process));
  const fs::path out = dir_ / "run me.out";
  // At most 1000 polls of 10 ms, so a script that never runs costs about ten seconds and then
  // fails the comparison below.
  for (int i = 0; i < 1000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell creates the output file before the loop writes to it, so its existence alone does
  // not mean that it is complete.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testsupport::ReadFile(out), "one\ntwo words\n");
  // A real start is recorded too, with run set.
  EXPECT_TRUE(plat::test::Recorded().back().run);
}

}  // namespace
