// Start and end of the socket interface, and the process id.
#include <unistd.h>

#include "fen/lib/error.h"
#include "fen/lib/log.h"
#include "fen/lib/osdep.h"

namespace {
bool started = false;
bool fail_startup = false;
}  // namespace

int32_t fen_osdep_init(int32_t, int32_t) {
  if (fail_startup) {
    started = false;
    fen_errout("Fatal:1000 cannot initialize winsock\n");
    return FEN_EWSASTARTUP;
  }
  started = true;
  return 0;
}

// The interface stays started, as it always has.
int32_t fen_osdep_fini() { return 0; }

int32_t fen_getpid() {
  auto pid = static_cast<int32_t>(getpid());
  fen_log_set_pid(pid);
  return pid;
}

void fen_os_fail_startup(int on) { fail_startup = on != 0; }
int fen_os_started() { return started ? 1 : 0; }
