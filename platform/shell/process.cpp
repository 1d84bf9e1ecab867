#include "platform/shell/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fault.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/shell/command_line.h"
#include "platform/test/processes.h"

extern char** environ;

namespace {

constexpr DWORD kPriorityClasses = NORMAL_PRIORITY_CLASS | IDLE_PRIORITY_CLASS | HIGH_PRIORITY_CLASS |
                                   REALTIME_PRIORITY_CLASS | BELOW_NORMAL_PRIORITY_CLASS |
                                   ABOVE_NORMAL_PRIORITY_CLASS;
constexpr DWORD kKnownFlags = CREATE_SUSPENDED | DETACHED_PROCESS | CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP |
                              CREATE_NO_WINDOW | kPriorityClasses;
constexpr int kIdleNice = 19;

// Children we started and have not reaped yet: reaped whenever a start or a handle ends, so none
// stays a zombie for long while the installer runs; at exit they pass to init.
std::mutex g_reapMutex;
std::vector<pid_t> g_unreaped;

void ReapFinished() {
  std::lock_guard lock(g_reapMutex);
  std::erase_if(g_unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

void Unreaped(pid_t pid) {
  std::lock_guard lock(g_reapMutex);
  g_unreaped.push_back(pid);
}

// What the child needs, prepared before fork: after it only async-signal-safe calls are made.
struct ChildPlan {
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::string dir;
  bool idle = false;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseRange(int low, int high, int maxFd) {
  if (low > high) return;
  if (::syscall(SYS_close_range, static_cast<unsigned>(low), static_cast<unsigned>(high), 0u) == 0) return;
  for (int fd = low; fd <= std::min(high, maxFd); ++fd) ::close(fd);
}

[[noreturn]] void Report(int statusFd) {
  int error = errno;
  ssize_t ignored = ::write(statusFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

[[noreturn]] void RunChild(char* const* argv, char* const* envp, const char* dir, bool idle, int goFd, int statusFd,
                           int maxFd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &byDefault, nullptr);
  ::setsid();
  if (idle) ::setpriority(PRIO_PROCESS, 0, kIdleNice);

  // Our two pipe ends above the standard streams, then /dev/null on those, then nothing else.
  int status = ::fcntl(statusFd, F_DUPFD_CLOEXEC, 3);
  int go = goFd >= 0 ? ::fcntl(goFd, F_DUPFD_CLOEXEC, 3) : -1;
  if (status < 0 || (goFd >= 0 && go < 0)) Report(statusFd);
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) Report(status);
  for (int stream = 0; stream < 3; ++stream)
    if (::dup2(null, stream) < 0) Report(status);
  int low = go >= 0 ? std::min(status, go) : status;
  int high = go >= 0 ? std::max(status, go) : status;
  CloseRange(3, low - 1, maxFd);
  CloseRange(low + 1, high - 1, maxFd);
  CloseRange(high + 1, 0x7FFFFFFF, maxFd);

  if (dir[0] != '\0' && ::chdir(dir) != 0) Report(status);
  if (go >= 0) {
    char byte = 0;
    ssize_t got;
    do got = ::read(go, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1) ::_exit(0);  // both handles closed without ResumeThread: the start is dropped
    ::close(go);
  }
  ::execve(argv[0], argv, envp);
  Report(status);
}

// 0 when the child has replaced itself with the program, else the errno of its failure.
int AwaitExec(int statusFd) {
  int error = 0;
  ssize_t got;
  do got = ::read(statusFd, &error, sizeof error);
  while (got < 0 && errno == EINTR);
  ::close(statusFd);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

struct Spawned {
  pid_t pid = -1;
  int goFd = -1;
  int statusFd = -1;
};

// Forks the child, held before its program when held is set. 0 or errno.
int Spawn(ChildPlan& plan, bool held, Spawned& out) {
  std::vector<char*> argv = Pointers(plan.argv);
  std::vector<char*> envp = Pointers(plan.env);
  rlimit files{};
  int maxFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                  ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                  : 65536;
  int status[2];
  int go[2] = {-1, -1};
  if (::pipe2(status, O_CLOEXEC) != 0) return errno;
  if (held && ::pipe2(go, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(status[0]);
    ::close(status[1]);
    return err;
  }
  pid_t pid = ::fork();
  if (pid == 0) RunChild(argv.data(), envp.data(), plan.dir.c_str(), plan.idle, go[0], status[1], maxFd);
  int err = errno;
  ::close(status[1]);
  if (go[0] >= 0) ::close(go[0]);
  if (pid < 0) {
    ::close(status[0]);
    if (go[1] >= 0) ::close(go[1]);
    return err;
  }
  out = Spawned{pid, go[1], status[0]};
  if (held) return 0;
  if (int failed = AwaitExec(status[0]); failed != 0) {
    ::waitpid(pid, nullptr, 0);
    return failed;
  }
  out.statusFd = -1;
  Unreaped(pid);
  return 0;
}

// The state a process handle and its thread handle share.
class Child {
 public:
  Child(plat::test::StartRecord record, ChildPlan plan, bool recordOnly)
      : record_(std::move(record)), plan_(std::move(plan)), recordOnly_(recordOnly) {}
  ~Child() {
    if (held_.goFd >= 0) ::close(held_.goFd);
    if (held_.statusFd >= 0) ::close(held_.statusFd);
    if (held_.pid > 0 && !started_) ::waitpid(held_.pid, nullptr, 0);  // it ends at once on the closed pipe
    ReapFinished();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts now (not held), answering 0 or a Windows error.
  DWORD StartNow(bool held) {
    std::lock_guard lock(mutex_);
    if (recordOnly_) {
      if (!held) Record();
      return ERROR_SUCCESS;
    }
    int err = Spawn(plan_, held, held_);
    if (err != 0) return plat::ErrorFromErrno(err, plan_.argv[0].c_str());
    if (!held) {
      started_ = true;
      Record();
    }
    return ERROR_SUCCESS;
  }

  DWORD Resume() {
    std::lock_guard lock(mutex_);
    if (started_) return 0;
    started_ = true;
    if (!recordOnly_) {
      char go = 1;
      ssize_t put = ::write(held_.goFd, &go, 1);
      ::close(held_.goFd);
      held_.goFd = -1;
      int err = put == 1 ? AwaitExec(held_.statusFd) : EPIPE;
      held_.statusFd = -1;
      if (err != 0) {
        ::waitpid(held_.pid, nullptr, 0);
        held_.pid = -1;
        SetLastError(plat::ErrorFromErrno(err, plan_.argv[0].c_str()));
        return static_cast<DWORD>(-1);
      }
      Unreaped(held_.pid);
    }
    Record();
    return 1;
  }

  // Lowering to idle is the only change priorities make.
  void MakeIdle() {
    std::lock_guard lock(mutex_);
    record_.idle = true;
    plan_.idle = true;
    if (held_.pid > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(held_.pid), kIdleNice);
  }

  DWORD Pid() const { return held_.pid > 0 ? static_cast<DWORD>(held_.pid) : 0; }

 private:
  void Record() {
    plat::test::StartRecord record = record_;
    record.run = !recordOnly_;
    plat::test::detail::AddRecord(std::move(record));
  }

  std::mutex mutex_;
  plat::test::StartRecord record_;
  ChildPlan plan_;
  bool recordOnly_;
  bool started_ = false;
  Spawned held_;
};

class ProcessObject : public plat::KernelObject {
 public:
  explicit ProcessObject(std::shared_ptr<Child> child) : KernelObject(plat::HandleKind::Process), child_(std::move(child)) {}
  Child& Of() { return *child_; }

 private:
  std::shared_ptr<Child> child_;
};

class PrimaryThreadObject : public plat::KernelObject {
 public:
  explicit PrimaryThreadObject(std::shared_ptr<Child> child)
      : KernelObject(plat::HandleKind::Thread), child_(std::move(child)) {}
  DWORD Resume() override { return child_->Resume(); }
  BOOL SetPriority(int priority) override {
    static constexpr int kValid[] = {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                                     THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                                     THREAD_PRIORITY_TIME_CRITICAL};
    if (std::find(std::begin(kValid), std::end(kValid), priority) == std::end(kValid)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    priority_ = priority;
    if (priority == THREAD_PRIORITY_IDLE) child_->MakeIdle();
    return TRUE;
  }
  int GetPriority() override { return priority_; }

 private:
  std::shared_ptr<Child> child_;
  int priority_ = THREAD_PRIORITY_NORMAL;
};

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

// Whether the program can run at all; 0 or errno.
int CheckProgram(const std::string& host, bool script) {
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EACCES;
  return ::access(host.c_str(), script ? R_OK : X_OK) == 0 ? 0 : errno;
}

std::vector<std::string> EnvironmentOf(LPVOID block) {
  std::vector<std::string> env;
  if (block == nullptr) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
    return env;
  }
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
  if (processInformation == nullptr || (creationFlags & ~kKnownFlags) != 0 ||
      (applicationName == nullptr && commandLine == nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  *processInformation = PROCESS_INFORMATION{};
  if (plat::fault::Hit("CreateProcessA")) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  ReapFinished();

  std::string cmd = commandLine != nullptr ? commandLine : "";
  std::vector<std::string> arguments = plat::SplitCommandLine(cmd);
  std::string program;
  if (applicationName != nullptr) {
    program = applicationName;
    if (!arguments.empty()) arguments.erase(arguments.begin());
  } else if (!cmd.empty() && cmd[0] != '"' && plat::HostPath(cmd.c_str()) && IsRegularFile(*plat::HostPath(cmd.c_str()))) {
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
  ChildPlan plan;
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

  plat::test::StartRecord record;
  record.kind = plat::test::StartRecord::Kind::Process;
  if (applicationName != nullptr) record.app = applicationName;
  record.cmd = cmd;
  record.argv = plan.argv;
  record.flags = creationFlags;
  record.dir = plan.dir;
  record.idle = plan.idle;

  bool recordOnly = plat::test::detail::RecordingProcesses();
  if (!recordOnly) {
    if (int err = CheckProgram(*host, script); err != 0) return Fail(plat::ErrorFromErrno(err, host->c_str()));
    struct stat info {};
    if (!plan.dir.empty() && (::stat(plan.dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
      return Fail(ERROR_PATH_NOT_FOUND);
  }

  auto child = std::make_shared<Child>(std::move(record), std::move(plan), recordOnly);
  if (DWORD error = child->StartNow((creationFlags & CREATE_SUSPENDED) != 0); error != ERROR_SUCCESS) return Fail(error);
  processInformation->dwProcessId = child->Pid();
  processInformation->dwThreadId = child->Pid();
  processInformation->hProcess = plat::NewHandle(std::make_shared<ProcessObject>(child));
  processInformation->hThread = plat::NewHandle(std::make_shared<PrimaryThreadObject>(child));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  if (priorityClass == 0 || (priorityClass & ~kPriorityClasses) != 0 || (priorityClass & (priorityClass - 1)) != 0)
    return Fail(ERROR_INVALID_PARAMETER);
  if (process == GetCurrentProcess()) {
    if (priorityClass == IDLE_PRIORITY_CLASS) ::setpriority(PRIO_PROCESS, 0, kIdleNice);
    return TRUE;
  }
  auto object = plat::HandleObjectAs<ProcessObject>(process, plat::HandleKind::Process);
  if (object == nullptr) return FALSE;
  if (priorityClass == IDLE_PRIORITY_CLASS) object->Of().MakeIdle();
  return TRUE;
}
