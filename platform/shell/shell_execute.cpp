/*
 * Turns a shell open into an argument vector and starts it as a child process, or records it when
 * recording is on. Both entry points pass through Open, which picks the program by the kind of
 * file (URL, executable, anything else), resolves the working directory, and hands plan and record
 * to a Child. Open reports plain Windows error codes; the entry points put the code in the last
 * error and turn it into the small-number answer.
 */
#include "platform/shell/shell_execute.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/shell/child.h"
#include "platform/shell/command_line.h"
#include "platform/test/processes.h"

namespace {

constexpr ULONG kKnownMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;

// "scheme:" with a scheme of two or more characters, so that "C:" stays a drive.
bool IsUrl(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(text[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool IsOpenVerb(LPCSTR verb) {
  if (verb == nullptr || verb[0] == '\0') return true;
  std::string_view text(verb);
  // Setting bit 0x20 folds ASCII case: 'O' (0x4F) becomes 'o' (0x6F), so "OPEN" and "Open" pass as
  // well.
  return text.size() == 4 && (text[0] | 0x20) == 'o' && (text[1] | 0x20) == 'p' && (text[2] | 0x20) == 'e' &&
         (text[3] | 0x20) == 'n';
}

// xdg-open from PATH, as a person's shell would find it.
std::string XdgOpen() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // Empty and relative PATH entries are skipped, so the current directory never decides which
    // program runs.
    if (!dir.empty() && dir[0] == '/') {
      std::string candidate = std::string(dir) + "/xdg-open";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  // This fallback is not tested here; outside recording mode, CheckProgram in Open tests it before
  // the start.
  return "/usr/bin/xdg-open";
}

HINSTANCE AsInstance(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

// ShellExecuteA's small-number answer for a failure.
INT_PTR ShellError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_BAD_EXE_FORMAT: return SE_ERR_BADFORMAT;
    // Also the answer for a refused verb, whose ERROR_INVALID_PARAMETER has no case of its own.
    default: return SE_ERR_NOASSOC;
  }
}

// Runs (or records) one open: ERROR_SUCCESS with *started set, else the Windows error.
DWORD Open(LPCSTR verb, const std::string& file, LPCSTR parameters, LPCSTR directory, int show,
           std::shared_ptr<plat::shell::Child>* started) {
  if (!IsOpenVerb(verb)) return ERROR_INVALID_PARAMETER;
  bool recordOnly = plat::test::detail::RecordingProcesses();
  plat::shell::ChildPlan plan;
  if (IsUrl(file)) {
    plan.argv = {XdgOpen(), file};
  } else {
    std::optional<std::string> host = plat::HostPath(file.c_str());
    if (!host) return GetLastError();
    struct stat info {};
    if (::stat(host->c_str(), &info) != 0) return plat::ErrorFromErrno(errno, host->c_str());
    // Directories usually carry execute bits too, so they are ruled out first and go to xdg-open.
    if (!S_ISDIR(info.st_mode) && (info.st_mode & S_IXUSR) != 0) {
      plan.argv = {*host};
      for (std::string& argument : plat::SplitCommandLine(parameters != nullptr ? parameters : ""))
        plan.argv.push_back(std::move(argument));
    } else {
      plan.argv = {XdgOpen(), *host};
    }
  }
  if (directory != nullptr && directory[0] != '\0') {
    std::optional<std::string> dir = plat::HostPath(directory);
    if (!dir) return GetLastError();
    plan.dir = *dir;
  }
  // A recorded start needs no runnable program, so a test passes on a machine without xdg-open.
  if (!recordOnly) {
    if (int err = plat::shell::CheckProgram(plan.argv[0], false); err != 0)
      return plat::ErrorFromErrno(err, plan.argv[0].c_str());
  }
  plan.env = plat::shell::InheritedEnvironment();

  plat::test::StartRecord record;
  record.kind = plat::test::StartRecord::Kind::Shell;
  record.verb = verb != nullptr ? verb : "";
  record.file = file;
  record.params = parameters != nullptr ? parameters : "";
  record.show = show;
  // Copied, not moved: the plan still needs its argv and dir when it moves into the Child below.
  record.argv = plan.argv;
  record.dir = plan.dir;
  auto child = std::make_shared<plat::shell::Child>(std::move(record), std::move(plan), recordOnly);
  // On failure *started stays untouched and the child is released on return.
  if (DWORD error = child->StartNow(false); error != ERROR_SUCCESS) return error;
  *started = std::move(child);
  return ERROR_SUCCESS;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return AsInstance(SE_ERR_NOASSOC);
  }
  std::shared_ptr<plat::shell::Child> child;
  DWORD error = Open(verb, file, parameters, directory, show, &child);
  SetLastError(error);
  // 42 is simply above 32, the limit up to which an answer means failure.
  return AsInstance(error == ERROR_SUCCESS ? 42 : ShellError(error));
}

BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info) {
  // The accepted bits add up to 0x540; a request with any other bit is refused before the
  // structure is written to.
  if (info == nullptr || info->lpFile == nullptr || (info->fMask & ~kKnownMask) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Cleared before anything can fail, so that the caller finds no stale handle after an error.
  info->hProcess = nullptr;
  if (plat::fault::Hit("ShellExecuteExA")) {
    info->hInstApp = AsInstance(SE_ERR_OOM);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::string file(info->lpFile);
  // The length test keeps a lone quote, which is both front and back, from being cut.
  if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
  std::shared_ptr<plat::shell::Child> child;
  DWORD error = Open(info->lpVerb, file, info->lpParameters, info->lpDirectory, info->nShow, &child);
  info->hInstApp = AsInstance(error == ERROR_SUCCESS ? 42 : ShellError(error));
  SetLastError(error);
  if (error != ERROR_SUCCESS) return FALSE;
  // Without the flag hProcess stays null, and this function's reference to the child ends on
  // return.
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) info->hProcess = plat::shell::NewProcessHandle(child);
  return TRUE;
}
