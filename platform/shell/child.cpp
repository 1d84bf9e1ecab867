/*
 * Starts programs with fork and execve and puts process and thread handles in front of them.
 * StartNow calls Spawn, whose forked child runs RunChild; a status pipe brings back the errno of a
 * failed start, and in a held start a second pipe keeps the child waiting until Resume writes one
 * byte. Both handle objects share one Child, whose destructor drops a start that was never
 * resumed. Started pids go on a common list for ReapFinished. In record-only mode nothing is
 * forked and the start is just noted.
 */
#include "platform/shell/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/base/lasterror.h"
#include "platform/present/events.h"

extern char** environ;

namespace plat::shell {
namespace {

constexpr int kIdleNice = 19;

// Children we started and have not reaped yet: reaped whenever a start or a handle ends, so none
// stays a zombie for long while the installer runs; at exit they pass to init.
std::mutex g_reapMutex;
std::vector<pid_t> g_unreaped;

void ReapFinished() {
  std::lock_guard lock(g_reapMutex);
  // waitpid answers 0 only while the child still runs. A reaped child gives its pid and one that
  // is no longer ours gives -1; both leave the list.
  std::erase_if(g_unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

// For started children only: a held one is left to Child, which waits for it itself if it is never
// resumed.
void Unreaped(pid_t pid) {
  std::lock_guard lock(g_reapMutex);
  g_unreaped.push_back(pid);
}


// The pointers go into texts, which must stay alive and unchanged while they are used. execve
// needs the closing null.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Falls back to closing one by one, up to maxFd, where the kernel refuses close_range. An empty
// range, low above high, is normal here.
void CloseRange(int low, int high, int maxFd) {
  if (low > high) return;
  if (::syscall(SYS_close_range, static_cast<unsigned>(low), static_cast<unsigned>(high), 0u) == 0) return;
  for (int fd = low; fd <= std::min(high, maxFd); ++fd) ::close(fd);
}

[[noreturn]] void Report(int statusFd) {
  // Taken before any other call can change it.
  int error = errno;
  ssize_t ignored = ::write(statusFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Runs in the forked child, where only the forking thread exists and a lock held by another
// thread, such as the heap's, would never be released. So it keeps to system calls and gets its
// arrays ready-made.
[[noreturn]] void RunChild(char* const* argv, char* const* envp, const char* dir, bool idle, int goFd, int statusFd,
                           int maxFd) {
  // Blocked and ignored signals outlive execve, so without these resets the program would start
  // with the installer's settings.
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
  // If the parent runs with a standard stream closed, a pipe end may have number 0, 1 or 2, and
  // the dup2 calls below would overwrite it. Close-on-exec matters for the status end: its closing
  // is how the parent learns of success.
  int go = goFd >= 0 ? ::fcntl(goFd, F_DUPFD_CLOEXEC, 3) : -1;
  if (status < 0 || (goFd >= 0 && go < 0)) Report(statusFd);
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) Report(status);
  for (int stream = 0; stream < 3; ++stream)
    if (::dup2(null, stream) < 0) Report(status);
  // Closes all but the two ends: with status 5 and go 7, that is 3 to 4, then 6, then 8 and up.
  // With no go end low equals high, and the middle range is empty.
  int low = go >= 0 ? std::min(status, go) : status;
  int high = go >= 0 ? std::max(status, go) : status;
  CloseRange(3, low - 1, maxFd);
  CloseRange(low + 1, high - 1, maxFd);
  CloseRange(high + 1, 0x7FFFFFFF, maxFd);

  // Comes before execve, so a relative argv[0] is looked up from this directory.
  if (dir[0] != '\0' && ::chdir(dir) != 0) Report(status);
  if (go >= 0) {
    // The read ends without a byte once every write end is closed. That includes the child's own
    // copy, which CloseRange has just closed; otherwise the child would wait for itself.
    char byte = 0;
    ssize_t got;
    do got = ::read(go, &byte, 1);
    while (got < 0 && errno == EINTR);
    if (got != 1) ::_exit(0);  // both handles closed without ResumeThread: the start is dropped
    ::close(go);
  }
  ::execve(argv[0], argv, envp);
  // Reached only when execve fails.
  Report(status);
}

// 0 when the child has replaced itself with the program, else the errno of its failure.
int AwaitExec(int statusFd) {
  // No bytes means the pipe closed on exec, so the program is running; a whole int is the errno
  // from Report. Our own copy of the write end must be closed beforehand, or the read would not
  // end.
  int error = 0;
  ssize_t got;
  do got = ::read(statusFd, &error, sizeof error);
  while (got < 0 && errno == EINTR);
  ::close(statusFd);
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}


// Forks the child, held before its program when held is set. 0 or errno.
int Spawn(ChildPlan& plan, bool held, Spawned& out) {
  // Built before the fork so that the child need not allocate.
  std::vector<char*> argv = Pointers(plan.argv);
  std::vector<char*> envp = Pointers(plan.env);
  rlimit files{};
  // Bounds the one-by-one closing: at most 1048576, and 65536 when the limit is unknown or
  // infinite.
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
  // Saved before the closes can change it.
  int err = errno;
  ::close(status[1]);
  if (go[0] >= 0) ::close(go[0]);
  if (pid < 0) {
    ::close(status[0]);
    if (go[1] >= 0) ::close(go[1]);
    return err;
  }
  if (held) {
    // Success here only means that the fork worked; a bad folder or program shows up in Resume.
    out = Spawned{pid, go[1], status[0]};
    return 0;
  }
  // The failed child is reaped at once and does not go on the list.
  if (int failed = AwaitExec(status[0]); failed != 0) {
    ::waitpid(pid, nullptr, 0);
    return failed;
  }
  out = Spawned{pid, -1, -1};
  Unreaped(pid);
  return 0;
}

class ProcessObject : public plat::KernelObject {
 public:
  explicit ProcessObject(std::shared_ptr<Child> child) : KernelObject(plat::HandleKind::Process), child_(std::move(child)) {}
  const std::shared_ptr<Child>& Of() const { return child_; }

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
    // Only idle reaches the child; the other levels are just remembered for GetPriority.
    if (priority == THREAD_PRIORITY_IDLE) child_->MakeIdle();
    return TRUE;
  }
  int GetPriority() override { return priority_; }

 private:
  std::shared_ptr<Child> child_;
  int priority_ = THREAD_PRIORITY_NORMAL;
};

// The presenter's note of a start, as the trace shows it.
plat::Event EventOf(const plat::test::StartRecord& record) {
  // An empty verb, params or command line becomes no value in the event.
  if (record.kind == plat::test::StartRecord::Kind::Shell)
    return plat::ShellEvent{record.verb.empty() ? std::nullopt : std::optional<std::string>(record.verb), record.file,
                            record.params.empty() ? std::nullopt : std::optional<std::string>(record.params),
                            record.show, record.run};
  return plat::ProcessEvent{record.app, record.cmd.empty() ? std::nullopt : std::optional<std::string>(record.cmd),
                            record.argv, record.flags, record.run};
}

}  // namespace

Child::Child(plat::test::StartRecord record, ChildPlan plan, bool recordOnly)
    : record_(std::move(record)), plan_(std::move(plan)), recordOnly_(recordOnly) {}

// The go end has to close before the waitpid, since the held child ends only when its read does. A
// started child is not waited for here, so closing handles does not block on a running program.
Child::~Child() {
  if (held_.goFd >= 0) ::close(held_.goFd);
  if (held_.statusFd >= 0) ::close(held_.statusFd);
  if (held_.pid > 0 && !started_) ::waitpid(held_.pid, nullptr, 0);  // it ends at once on the closed pipe
  ReapFinished();
}

// A held start is not recorded yet; Resume does that once the program really runs. A failed start
// leaves no record.
DWORD Child::StartNow(bool held) {
  ReapFinished();
  std::lock_guard lock(mutex_);
  if (recordOnly_) {
    if (!held) {
      started_ = true;
      Record();
    }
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

// Answers like ResumeThread with the earlier suspend count: 1 for the call that starts the child,
// 0 once started, -1 on failure. started_ is set before the attempt, so a failed start is not
// tried twice.
DWORD Child::Resume() {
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
      // The pid is reaped and the system may reuse it; -1 keeps Pid and MakeIdle away from it.
      held_.pid = -1;
      SetLastError(plat::ErrorFromErrno(err, plan_.argv[0].c_str()));
      return static_cast<DWORD>(-1);
    }
    Unreaped(held_.pid);
  }
  Record();
  return 1;
}

// Sets the plan for a child not forked yet and the nice value of one already there, held or
// running; execve keeps that value.
void Child::MakeIdle() {
  std::lock_guard lock(mutex_);
  record_.idle = true;
  plan_.idle = true;
  if (held_.pid > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(held_.pid), kIdleNice);
}

DWORD Child::Pid() const { return held_.pid > 0 ? static_cast<DWORD>(held_.pid) : 0; }

// StartNow and Resume call this with mutex_ held. run tells a real start from one that was only
// recorded.
void Child::Record() {
  plat::test::StartRecord record = record_;
  record.run = !recordOnly_;
  plat::NoteEvent(EventOf(record));
  plat::test::detail::AddRecord(std::move(record));
}

HANDLE NewProcessHandle(std::shared_ptr<Child> child) { return plat::NewHandle(std::make_shared<ProcessObject>(std::move(child))); }

HANDLE NewPrimaryThreadHandle(std::shared_ptr<Child> child) {
  return plat::NewHandle(std::make_shared<PrimaryThreadObject>(std::move(child)));
}

// The shared pointer keeps the Child alive even if the handle is closed meanwhile.
std::shared_ptr<Child> ChildOfProcess(HANDLE process) {
  auto object = plat::HandleObjectAs<ProcessObject>(process, plat::HandleKind::Process);
  return object != nullptr ? object->Of() : nullptr;
}

// 0 or an errno. A directory often has its execute bit set and would pass the access test, so it
// is refused first. A script need only be readable.
int CheckProgram(const std::string& host, bool script) {
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EACCES;
  return ::access(host.c_str(), script ? R_OK : X_OK) == 0 ? 0 : errno;
}

// Copies the strings, so later changes to our own environment do not reach the list.
std::vector<std::string> InheritedEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) env.emplace_back(*entry);
  return env;
}

}  // namespace plat::shell
