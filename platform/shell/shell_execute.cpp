// ShellExecuteA and ShellExecuteExA: what opens a file or URL, recorded or run detached.
#include "platform/shell/shell_execute.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/present/events.h"
#include "platform/shell/command_line.h"
#include "platform/test/processes.h"

extern char** environ;

namespace {

constexpr ULONG kKnownMasks = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
constexpr INT_PTR kSuccess = 42;  // any value above 32 means success

// Opened children are reaped whenever another open happens, so none stays a zombie for long.
std::mutex g_reapMutex;
std::vector<pid_t> g_unreaped;

void ReapFinished() {
  std::lock_guard lock(g_reapMutex);
  std::erase_if(g_unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsOpenVerb(LPCSTR verb) {
  if (verb == nullptr) return true;
  std::string_view text = verb;
  return text.size() == 4 && Lower(text[0]) == 'o' && Lower(text[1]) == 'p' && Lower(text[2]) == 'e' &&
         Lower(text[3]) == 'n';
}

// "scheme:..." with a scheme of two characters or more, so that "C:\x" stays a path.
bool IsUrl(std::string_view file) {
  std::size_t colon = file.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(file[0])) return false;
  return std::all_of(file.begin() + 1, file.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

std::string_view Unquoted(std::string_view file) {
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') return file.substr(1, file.size() - 2);
  return file;
}

struct OpenPlan {
  std::vector<std::string> argv;
  std::string dir;
};

// What runs for the file; 0, or the Windows error that stops it.
DWORD PlanOpen(std::string_view file, LPCSTR parameters, LPCSTR directory, OpenPlan& plan) {
  if (IsUrl(file)) {
    plan.argv = {"xdg-open", std::string(file)};
  } else {
    std::string windowsPath(file);
    std::optional<std::string> host = plat::HostPath(windowsPath.c_str());
    if (!host) return GetLastError();
    struct stat info {};
    if (::stat(host->c_str(), &info) != 0) return plat::ErrorFromErrno(errno, host->c_str());
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0) {
      plan.argv = {*host};
      for (std::string& argument : plat::SplitCommandLine(parameters != nullptr ? parameters : ""))
        plan.argv.push_back(std::move(argument));
    } else {
      plan.argv = {"xdg-open", *host};
    }
  }
  if (directory != nullptr && directory[0] != '\0') {
    std::optional<std::string> dir = plat::HostPath(directory);
    if (!dir) return GetLastError();
    plan.dir = *dir;
  }
  return ERROR_SUCCESS;
}

// Starts the plan in its own session with its standard streams on /dev/null and nothing else
// open; 0 or errno. xdg-open is found on PATH, a program by its path.
int Spawn(const OpenPlan& plan) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (int err = posix_spawn_file_actions_init(&actions); err != 0) return err;
  if (int err = posix_spawnattr_init(&attributes); err != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  int err = 0;
  for (int stream = 0; stream < 3 && err == 0; ++stream)
    err = posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
  if (err == 0) err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (err == 0 && !plan.dir.empty()) err = posix_spawn_file_actions_addchdir_np(&actions, plan.dir.c_str());
  if (err == 0) err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  sigset_t none;
  sigemptyset(&none);
  if (err == 0) err = posix_spawnattr_setsigmask(&attributes, &none);

  if (err == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : plan.argv) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    bool onPath = plan.argv.front().find('/') == std::string::npos;
    err = onPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                 : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (err == 0) {
      std::lock_guard lock(g_reapMutex);
      g_unreaped.push_back(pid);
    }
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

// The open itself; 0 or the Windows error (also set as the last error).
DWORD Open(LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  ReapFinished();
  if (file == nullptr) return ERROR_INVALID_PARAMETER;
  if (!IsOpenVerb(verb)) return ERROR_NO_ASSOCIATION;
  try {
    OpenPlan plan;
    if (DWORD error = PlanOpen(Unquoted(file), parameters, directory, plan); error != ERROR_SUCCESS) return error;

    plat::test::StartRecord record;
    record.kind = plat::test::StartRecord::Kind::Shell;
    record.verb = verb != nullptr ? verb : "";
    record.file = file;
    record.params = parameters != nullptr ? parameters : "";
    record.show = show;
    record.argv = plan.argv;
    record.dir = plan.dir;
    record.run = !plat::test::detail::RecordingProcesses();
    if (record.run) {
      if (int err = Spawn(plan); err != 0)
        return err == ENOEXEC ? ERROR_BAD_EXE_FORMAT : plat::ErrorFromErrno(err, plan.argv.front().c_str());
    }
    plat::ShellEvent event;
    if (verb != nullptr) event.verb = verb;
    event.file = file;
    if (parameters != nullptr) event.params = parameters;
    event.show = show;
    event.run = record.run;
    plat::test::detail::AddRecord(std::move(record));
    plat::NoteEvent(event);
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

INT_PTR ShellAnswer(DWORD error) {
  if (error == ERROR_SUCCESS) return kSuccess;
  if (error == ERROR_BAD_EXE_FORMAT) return SE_ERR_BAD_FORMAT;
  if (error == ERROR_NO_ASSOCIATION || error > 32) return SE_ERR_NOASSOC;
  return static_cast<INT_PTR>(error);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
  DWORD error = Open(verb, file, parameters, directory, show);
  SetLastError(error);
  return reinterpret_cast<HINSTANCE>(ShellAnswer(error));
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (info == nullptr || (info->fMask & ~kKnownMasks) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (info != nullptr) info->hInstApp = reinterpret_cast<HINSTANCE>(ShellAnswer(ERROR_INVALID_PARAMETER));
    return FALSE;
  }
  info->hProcess = nullptr;
  DWORD error = plat::fault::Hit("ShellExecuteExA")
                    ? ERROR_NOT_ENOUGH_MEMORY
                    : Open(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory, info->nShow);
  info->hInstApp = reinterpret_cast<HINSTANCE>(ShellAnswer(error));
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}
