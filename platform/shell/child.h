// A started (or recorded) child program, shared by its process handle and its primary thread's
// handle: forked at once and held before its program until ResumeThread when asked, detached
// into its own session with /dev/null as its standard streams and no other descriptor.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/test/processes.h"

namespace plat::shell {

// What runs: prepared before fork, since after it the child makes only async-signal-safe calls.
struct ChildPlan {
  std::vector<std::string> argv;  // argv[0] is the program's absolute host path
  std::vector<std::string> env;
  std::string dir;                // "" = our current folder
  bool idle = false;              // nice 19
};

// The forked child's pid and, while it is held, the pipe ends that release it.
struct Spawned {
  pid_t pid = -1;
  int goFd = -1;      // one byte written here lets a held child go on
  int statusFd = -1;  // the child's exec result: end of file, or its errno
};

class Child {
 public:
  // In record-only mode nothing runs: the start is recorded (run = false) when it would run.
  Child(plat::test::StartRecord record, ChildPlan plan, bool recordOnly);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Forks (held: waiting for Resume); 0 or a Windows error. A start that is not held has
  // replaced itself with its program, or failed, when this returns.
  DWORD StartNow(bool held);
  // The previous suspend count (1, then 0), or (DWORD)-1 with the last error set.
  DWORD Resume();
  // Lowering to idle is the only change priorities make.
  void MakeIdle();
  DWORD Pid() const;

 private:
  void Record();

  std::mutex mutex_;
  plat::test::StartRecord record_;
  ChildPlan plan_;
  bool recordOnly_;
  bool started_ = false;
  Spawned held_;
};

HANDLE NewProcessHandle(std::shared_ptr<Child> child);
HANDLE NewPrimaryThreadHandle(std::shared_ptr<Child> child);
// The child of a process handle, else null with error 6.
std::shared_ptr<Child> ChildOfProcess(HANDLE process);

// Whether the host program can run (a script needs only to be readable); 0 or errno.
int CheckProgram(const std::string& host, bool script);
// Our environment as the child gets it.
std::vector<std::string> InheritedEnvironment();

}  // namespace plat::shell
