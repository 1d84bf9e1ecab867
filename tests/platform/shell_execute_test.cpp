// Shell execute: what each kind of file opens with, the recorded fields, the errors, the trace line,
// and one real run of a program with its parameters.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
using plat::test::StartRecord;

constexpr int kShowNormal = 1;
constexpr int kShow = 5;

INT_PTR Answer(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result); }

class ShellExecute : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(c_ / "game" / "docs");
    plat::test::SetDrive('C', c_.string(), plat::DriveKind::Fixed);
    MakeFile(c_ / "game" / "kardoHD.exe", "#!/bin/sh\n", true);
    MakeFile(c_ / "game" / "ReadMe.txt", "read me\n", false);
  }
  void TearDown() override { plat::test::Reset(); }

  static void MakeFile(const fs::path& path, const std::string& bytes, bool executable) {
    testsupport::WriteFile(path, bytes);
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  }

  testsupport::TempDir dir_{"shellexec"};
  fs::path c_ = dir_ / "c";
};

TEST_F(ShellExecute, WhatEachFileOpensWith) {
  plat::test::RecordProcesses();
  const std::string game = (c_ / "game").string();
  struct Case {
    const char* verb;
    const char* file;
    const char* params;
    std::vector<std::string> argv;
  } const cases[] = {
      {"open", "http://portal.example/top?a=1", nullptr, {"xdg-open", "http://portal.example/top?a=1"}},
      {nullptr, "mailto:support@maker.example", nullptr, {"xdg-open", "mailto:support@maker.example"}},
      {"OPEN", "C:\\game\\kardoHD.exe", "-e \"a b\" c\\d", {game + "/kardoHD.exe", "-e", "a b", "c\\d"}},
      {nullptr, "\"C:\\game\\kardoHD.exe\"", nullptr, {game + "/kardoHD.exe"}},
      {"open", "C:\\game\\ReadMe.txt", "ignored", {"xdg-open", game + "/ReadMe.txt"}},
      {"open", "C:\\game\\docs", nullptr, {"xdg-open", game + "/docs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_GT(Answer(ShellExecuteA(nullptr, c.verb, c.file, c.params, nullptr, kShowNormal)), 32);
    std::vector<StartRecord> records = plat::test::Recorded();
    ASSERT_FALSE(records.empty());
    const StartRecord& last = records.back();
    EXPECT_EQ(last.kind, StartRecord::Kind::Shell);
    EXPECT_EQ(last.verb, c.verb != nullptr ? c.verb : "");
    EXPECT_EQ(last.file, c.file);
    EXPECT_EQ(last.params, c.params != nullptr ? c.params : "");
    EXPECT_EQ(last.show, kShowNormal);
    EXPECT_EQ(last.argv, c.argv);
    EXPECT_FALSE(last.run);
  }
}

TEST_F(ShellExecute, Failures) {
  plat::test::RecordProcesses();
  struct Case {
    const char* verb;
    const char* file;
    INT_PTR answer;
    DWORD error;
  } const cases[] = {
      {"open", "C:\\game\\missing.exe", SE_ERR_FNF, ERROR_FILE_NOT_FOUND},
      {"open", "C:\\nowhere\\missing.exe", SE_ERR_PNF, ERROR_PATH_NOT_FOUND},
      {"print", "C:\\game\\ReadMe.txt", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION},
      {"open", "\\\\server\\share\\x.exe", SE_ERR_NOASSOC, ERROR_BAD_NETPATH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Answer(ShellExecuteA(nullptr, c.verb, c.file, nullptr, nullptr, kShowNormal)), c.answer);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(plat::test::Recorded().empty());
}

TEST_F(ShellExecute, TheRecordFormAsTheGameIsStarted) {
  plat::test::RecordProcesses();
  const std::string file = "\"C:\\game\\kardoHD.exe\"";
  SHELLEXECUTEINFOA info{};
  info.cbSize = 60;  // the 32-bit size: not checked
  info.lpFile = file.c_str();
  info.nShow = kShow;
  ASSERT_TRUE(ShellExecuteExA(&info));
  EXPECT_GT(Answer(info.hInstApp), 32);
  ASSERT_EQ(plat::test::Recorded().size(), 1u);
  EXPECT_EQ(plat::test::Recorded()[0].argv, std::vector<std::string>{(c_ / "game" / "kardoHD.exe").string()});
  EXPECT_EQ(plat::test::Recorded()[0].show, kShow);

  info.fMask = SEE_MASK_NOCLOSEPROCESS;  // no process handles are handed out
  EXPECT_FALSE(ShellExecuteExA(&info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  info.fMask = 0;
  plat::test::Fail("ShellExecuteExA", 2);  // the first call above was the first
  EXPECT_FALSE(ShellExecuteExA(&info));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Answer(info.hInstApp), SE_ERR_OOM);
  EXPECT_EQ(plat::test::Recorded().size(), 1u);
}

TEST_F(ShellExecute, AShellOpenIsTraced) {
  plat::test::StartUi();
  plat::test::RecordProcesses();
  ShellExecuteA(nullptr, "open", "http://portal.example/", nullptr, nullptr, kShowNormal);
  const auto lines = plat::test::TraceOf("shell");
  plat::test::StopUi();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["verb"], "open");
  EXPECT_EQ(lines[0]["file"], "http://portal.example/");
  EXPECT_TRUE(lines[0]["params"].is_null());
  EXPECT_EQ(lines[0]["show"], kShowNormal);
  EXPECT_EQ(lines[0]["run"], false);
}

TEST_F(ShellExecute, AProgramRunsWithItsParameters) {
  const fs::path out = dir_ / "args.out";
  MakeFile(c_ / "game" / "echo.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + ".tmp'\nmv '" +
                                        out.string() + ".tmp' '" + out.string() + "'\n",
           true);
  ASSERT_GT(Answer(ShellExecuteA(nullptr, "open", "C:\\game\\echo.sh", "one \"two three\" $HOME", nullptr, 0)), 32);
  ASSERT_EQ(plat::test::Recorded().size(), 1u);
  EXPECT_TRUE(plat::test::Recorded()[0].run);
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testsupport::ReadFile(out), "one\ntwo three\n$HOME\n");

  MakeFile(c_ / "game" / "broken.exe", "not a program", true);
  EXPECT_EQ(Answer(ShellExecuteA(nullptr, "open", "C:\\game\\broken.exe", nullptr, nullptr, 0)), SE_ERR_BAD_FORMAT);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

}  // namespace
