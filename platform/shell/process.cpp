/*
 * Starts programs and changes priorities in the manner of Windows on top of POSIX processes.
 * CreateProcessA works out the program and its arguments, maps paths to the host, and builds a
 * plan to run and a record of the start. Both go into one shared Child, which starts or merely
 * records it and then backs the process and thread handles. SetPriorityClass finds that Child
 * again through the process handle. Failures answer FALSE with the reason in the last error.
 */
#include "platform/shell/process.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/shell/child.h"
#include "platform/shell/command_line.h"
#include "platform/test/processes.h"

namespace {

constexpr DWORD kPriorityClasses = NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS | HIGH_PRIORITY_CLASS |
                                   REALTIME_PRIORITY_CLASS | BELOW_NORMAL_PRIORITY_CLASS |
                                   ABOVE_NORMAL_PRIORITY_CLASS;
// A flag outside this set fails the call. Of those inside, only CREATE_SUSPENDED and
// IDLE_PRIORITY_CLASS change how the child is started; the rest are just recorded.
constexpr DWORD kKnownFlags = CREATE_SUSPENDED | DETACHED_PROCESS | CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP |
                              CREATE_NO_WINDOW | kPriorityClasses;
constexpr int kIdleNice = 19;

// Only text is folded to lower case, so tail must be given in lower case.
bool EndsWithNoCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

bool IsRegularFile(const std::string& host) {
  struct stat info {};
  return ::stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> EnvironmentOf(LPVOID block) {
  std::vector<std::string> env;
  if (block == nullptr) return plat::shell::InheritedEnvironment();
  // Entries lie end to end, each with its terminator, and an empty one ends the block:
  // A=1\0B=2\0\0 gives two. A block that starts with the end mark gives an empty environment,
  // unlike a null block.
  for (const char* entry = static_cast<const char*>(block); *entry != '\0'; entry += std::strlen(entry) + 1)
    env.emplace_back(entry);
  return env;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION processInformation) {
  // These checks come before the output is touched. After them it is zeroed, so later failures
  // leave null handles and zero ids.
  if (processInformation == nullptr || (creationFlags & ~kKnownFlags) != 0 ||
      (applicationName == nullptr && commandLine == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  *processInformation = PROCESS_INFORMATION{};
  if (plat::fault::Hit("CreateProcessA")) return Fail(ERROR_NOT_ENOUGH_MEMORY);

  std::string cmd = commandLine != nullptr ? commandLine : "";
  std::vector<std::string> arguments = plat::SplitCommandLine(cmd);
  std::string program;
  // A given application name wins, and the command line's first argument is dropped because it
  // repeats the program: "a.exe -x" leaves -x. Without one, an unquoted line is first tried whole
  // as a file, so C:\My Games\run.bat works if it exists. Failing that, the first argument is the
  // program, which here would be C:\My.
  if (applicationName != nullptr) {
    program = applicationName;
    if (!arguments.empty()) arguments.erase(arguments.begin());
  } else if (std::optional<std::string> whole = cmd.empty() || cmd[0] == '"' ? std::nullopt : plat::HostPath(cmd.c_str());
             whole && IsRegularFile(*whole)) {
    program = cmd;  // an unquoted path with blanks, as the clean-up batch is started
    arguments.clear();
  } else if (!arguments.empty()) {
    program = arguments.front();
    arguments.erase(arguments.begin());
  } else {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  std::optional<std::string> host = plat::HostPath(program.c_str());
  if (!host) return FALSE;

  bool script = EndsWithNoCase(*host, ".bat") || EndsWithNoCase(*host, ".cmd");
  plat::shell::ChildPlan plan;
  // Batch names run through sh, giving /bin/sh, the script, then its arguments. This is also why
  // CheckProgram is told that it is a script.
  if (script) plan.argv.push_back("/bin/sh");
  plan.argv.push_back(*host);
  plan.argv.insert(plan.argv.end(), arguments.begin(), arguments.end());
  if (currentDirectory != nullptr) {
    std::optional<std::string> dir = plat::HostPath(currentDirectory);
    if (!dir) return FALSE;
    plan.dir = *dir;
  }
  plan.env = EnvironmentOf(environment);
  plan.idle = (creationFlags & IDLE_PRIORITY_CLASS) != 0;

  // Filled before the plan is moved into the Child, since it copies argv and the folder from it.
  plat::test::StartRecord record;
  record.kind = plat::test::StartRecord::Kind::Process;
  if (applicationName != nullptr) record.app = applicationName;
  record.cmd = cmd;
  record.argv = plan.argv;
  record.flags = creationFlags;
  record.dir = plan.dir;
  record.idle = plan.idle;

  // Recording skips the checks below, so a start can be recorded for a program that could not run
  // here.
  bool recordOnly = plat::test::detail::RecordingProcesses();
  if (!recordOnly) {
    if (int err = plat::shell::CheckProgram(*host, script); err != 0) return Fail(plat::ErrorFromErrno(err, host->c_str()));
    struct stat info {};
    if (!plan.dir.empty() && (::stat(plan.dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
      return Fail(ERROR_PATH_NOT_FOUND);
  }

  auto child = std::make_shared<plat::shell::Child>(std::move(record), std::move(plan), recordOnly);
  // A held start returns before its program is executed, so a failure to execute it cannot show up
  // here.
  if (DWORD error = child->StartNow((creationFlags & CREATE_SUSPENDED) != 0); error != ERROR_SUCCESS) return Fail(error);
  processInformation->dwProcessId = child->Pid();
  // The id of a Linux process's main thread equals its pid, so one number serves for both.
  processInformation->dwThreadId = child->Pid();
  processInformation->hProcess = plat::shell::NewProcessHandle(child);
  processInformation->hThread = plat::shell::NewPrimaryThreadHandle(child);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  // Exactly one class is accepted. Clearing the lowest set bit must leave nothing: 0x40 & 0x3F is
  // 0, while two classes, 0x60 & 0x5F, leave 0x40.
  if (priorityClass == 0 || (priorityClass & ~kPriorityClasses) != 0 || (priorityClass & (priorityClass - 1)) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  if (process == GetCurrentProcess()) {
    // The other valid classes succeed without any effect, here and for a child.
    if (priorityClass == IDLE_PRIORITY_CLASS) ::setpriority(PRIO_PROCESS, 0, kIdleNice);
    return TRUE;
  }
  std::shared_ptr<plat::shell::Child> child = plat::shell::ChildOfProcess(process);
  // ChildOfProcess has already set the last error, so Fail is not used.
  if (child == nullptr) return FALSE;
  if (priorityClass == IDLE_PRIORITY_CLASS) child->MakeIdle();
  return TRUE;
}
