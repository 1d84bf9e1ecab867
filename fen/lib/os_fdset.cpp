// Readiness sets of at most 64 sockets each, tested with one poll() over both. Each set keeps the
// meaning of a zero-wait select: a count of ready sockets, negative for an empty set.
#include <poll.h>

#include "fen/lib/osdep.h"

namespace {

// Collects sockets to read from and to write to and asks about both groups in one poll(). A round
// runs in a fixed order: fen_fdset_clear, the add calls, fen_select, then the queries, which read
// the flags fen_select stored. The sets and the wait are shared by the whole process, so rounds
// must not overlap.
struct SocketSet {
  int32_t sockets[FEN_FDSET_SIZE];
  bool ready[FEN_FDSET_SIZE];
  int count = 0;
};

SocketSet read_set;
SocketSet write_set;
int32_t select_wait_us = 0;

// A socket already present is polled and counted once. A new one beyond the 64th is not stored,
// and is_ready then answers 0 for it.
void add(SocketSet& set, int32_t sock) {
  for (int i = 0; i < set.count; ++i) {
    if (set.sockets[i] == sock) return;
  }
  if (set.count == FEN_FDSET_SIZE) return;
  set.sockets[set.count] = sock;
  set.ready[set.count] = false;
  ++set.count;
}

int32_t is_ready(const SocketSet& set, int32_t sock) {
  for (int i = 0; i < set.count; ++i) {
    if (set.sockets[i] == sock) return set.ready[i] ? 1 : 0;
  }
  return 0;
}

}  // namespace

void fen_fdset_clear() {
  read_set.count = 0;
  write_set.count = 0;
}

void fen_fdset_add_read(int32_t sock) { add(read_set, sock); }
void fen_fdset_add_write(int32_t sock) { add(write_set, sock); }

int32_t fen_select(int32_t, int32_t* read_count, int32_t* write_count) {
  pollfd fds[2 * FEN_FDSET_SIZE];
  int n = 0;
  for (int i = 0; i < read_set.count; ++i) fds[n++] = pollfd{read_set.sockets[i], POLLIN, 0};
  for (int i = 0; i < write_set.count; ++i) fds[n++] = pollfd{write_set.sockets[i], POLLOUT, 0};
  // Rounded up to whole milliseconds, so 1 microsecond waits 1 ms instead of not at all, and 1500
  // wait 2 ms.
  int timeout_ms = select_wait_us > 0 ? (select_wait_us + 999) / 1000 : 0;
  int result = n > 0 ? poll(fds, static_cast<nfds_t>(n), timeout_ms) : 0;
  if (result < 0) fen_os_record_error();

  int32_t readable = 0;
  for (int i = 0; i < read_set.count; ++i) {
    // A hang-up or error counts as ready, so that the caller's next receive meets it.
    read_set.ready[i] = result > 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    readable += read_set.ready[i] ? 1 : 0;
  }
  int32_t writable = 0;
  for (int i = 0; i < write_set.count; ++i) {
    // The write entries follow the read entries in fds, hence the shift by read_set.count.
    const pollfd& fd = fds[read_set.count + i];
    write_set.ready[i] = result > 0 && (fd.revents & (POLLOUT | POLLHUP | POLLERR)) != 0;
    writable += write_set.ready[i] ? 1 : 0;
  }
  *read_count = read_set.count == 0 || result < 0 ? -1 : readable;
  *write_count = write_set.count == 0 || result < 0 ? -1 : writable;
  return *write_count;
}

int32_t fen_fdset_is_readable(int32_t sock) { return is_ready(read_set, sock); }
int32_t fen_fdset_is_writable(int32_t sock) { return is_ready(write_set, sock); }

void fen_select_set_wait(int32_t microseconds) { select_wait_us = microseconds; }
