// Poll tables and the select-like readiness poll over them, built on poll(2) so that socket
// numbers above FD_SETSIZE are safe. Each call reports only what it found ready itself.
#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "tarn/lib/os.h"
#include "tarn/lib/tarn_constants.h"

namespace {

// Waits for readiness on a table of entries, each naming a socket and the events its owner wants.
// tarn_poll_select merges the entries into a WatchSet, makes one poll call and copies the outcome
// back into each entry's reported bits. tarn_poll_all cuts a longer table into groups of kGroup
// entries and gives each a share of the time-out. A failure leaves its reason in the error slot.
constexpr uint32_t kGroup = tarn_constants::kPollGroupSize;

// Holds one pollfd per distinct socket. Twice kGroup is enough room: a new pollfd is added only
// together with a step of readers or writers, and each of these stops at kGroup.
struct WatchSet {
  pollfd fds[2 * kGroup];
  uint32_t count = 0;
  uint32_t readers = 0;
  uint32_t writers = 0;

  pollfd* Find(tarn_sock socket) {
    for (uint32_t i = 0; i < count; ++i)
      if (fds[i].fd == socket) return &fds[i];
    return nullptr;
  }

  // Adds the socket for one direction unless it is already watched for it or the direction
  // already holds 64 sockets.
  void Watch(tarn_sock socket, short event, uint32_t& direction_count) {
    pollfd* fd = Find(socket);
    if (fd != nullptr && (fd->events & event) != 0) return;
    if (direction_count >= kGroup) return;
    // A socket wanted for both directions shares one pollfd, with both event bits set.
    if (fd == nullptr) {
      fd = &fds[count++];
      *fd = pollfd{socket, 0, 0};
    }
    fd->events = static_cast<short>(fd->events | event);
    ++direction_count;
  }
};

// A hang-up or an error counts as readable, so that the owner's next receive meets the end or the
// error instead of waiting for data.
bool Readable(const pollfd& fd) {
  return (fd.events & POLLIN) != 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool Writable(const pollfd& fd) {
  return (fd.events & POLLOUT) != 0 && (fd.revents & (POLLOUT | POLLERR)) != 0;
}

}  // namespace

// A zero count and a failed allocation both give an empty table with count 0, over which the
// polling loops do nothing.
tarn_poll_table tarn_poll_table_create(uint32_t count) {
  if (count == 0) return {nullptr, 0};
  auto* entries = static_cast<tarn_poll_entry*>(std::malloc(sizeof(tarn_poll_entry) * count));
  if (entries == nullptr) return {nullptr, 0};
  for (uint32_t i = 0; i < count; ++i) entries[i] = tarn_poll_entry{TARN_SOCK_NONE, 0, 0};
  return {entries, count};
}

void tarn_poll_table_free(tarn_poll_table* table) {
  std::free(table->entries);
  *table = tarn_poll_table{nullptr, 0};
}

// Replaces the requested events rather than adding to them. The reported bits stay as they are
// until the next poll. The caller keeps index inside the table.
int tarn_poll_set(tarn_poll_entry* entries, uint32_t count, uint32_t index, tarn_sock socket,
                  const void* owner, uint16_t events) {
  entries[index].socket = socket;
  entries[index].requested = events;
  return 0;
}

int32_t tarn_poll_select(tarn_poll_entry* entries, uint32_t count, int32_t timeout_ms) {
  WatchSet set;
  for (uint32_t i = 0; i < count; ++i) {
    tarn_poll_entry& e = entries[i];
    // Cleared before the poll, so a time-out or a failure leaves no readiness from an earlier
    // call.
    e.reported = 0;
    if (e.socket == TARN_SOCK_NONE) continue;
    if (e.requested & TARN_POLL_READ) set.Watch(e.socket, POLLIN, set.readers);
    if (e.requested & TARN_POLL_WRITE) set.Watch(e.socket, POLLOUT, set.writers);
  }
  // With nothing to watch the call returns at once and does not wait out the time-out.
  if (set.count == 0) return 0;
  // poll would take a negative time-out as wait for ever; here it means do not wait.
  const int result = poll(set.fds, set.count, timeout_ms < 0 ? 0 : timeout_ms);
  if (result < 0) {
    tarn_os_store_errno();
    return -1;
  }
  if (result == 0) return 0;
  int32_t ready = 0;
  for (uint32_t i = 0; i < set.count; ++i) {
    // One closed descriptor fails the whole call, as it does with select. The reported bits are
    // all still zero at this point.
    if (set.fds[i].revents & POLLNVAL) {
      tarn_os_set_error(tarn_wsa_from_errno(EBADF));
      return -1;
    }
    // A socket ready in both directions counts twice, as in select.
    ready += (Readable(set.fds[i]) ? 1 : 0) + (Writable(set.fds[i]) ? 1 : 0);
  }
  // Walks the entries and not the pollfds, because two entries may name the same socket and each
  // gets only the events it asked for.
  for (uint32_t i = 0; i < count; ++i) {
    tarn_poll_entry& e = entries[i];
    if (e.socket == TARN_SOCK_NONE) continue;
    const pollfd* fd = set.Find(e.socket);
    if (fd == nullptr) continue;
    if ((e.requested & TARN_POLL_READ) && Readable(*fd)) e.reported |= TARN_POLL_READ;
    if ((e.requested & TARN_POLL_WRITE) && Writable(*fd)) e.reported |= TARN_POLL_WRITE;
  }
  return ready;
}

// With groups of 64, 1000 ms over 192 entries gives 1000 * 64 / 256 + 1 = 251 ms for each of three
// groups. The added 1 keeps a short positive time-out from becoming zero.
int32_t tarn_poll_group_timeout(int32_t timeout_ms, uint32_t count) {
  if (timeout_ms <= 0) return 0;
  // 64-bit arithmetic: a long time-out must not wrap into a short one.
  const uint64_t spread = static_cast<uint64_t>(timeout_ms) * kGroup / (uint64_t{count} + kGroup) + 1;
  return static_cast<int32_t>(spread);
}

int32_t tarn_poll_all(tarn_poll_entry* entries, uint32_t count, int32_t timeout_ms) {
  if (count <= kGroup) return tarn_poll_select(entries, count, timeout_ms);
  const int32_t group_timeout = tarn_poll_group_timeout(timeout_ms, count);
  int32_t result = 0;
  for (uint32_t first = 0; first < count; first += kGroup) {
    // The last group takes the remainder: 150 entries are polled as 64, 64 and 22.
    const uint32_t size = count - first < kGroup ? count - first : kGroup;
    result = tarn_poll_select(entries + first, size, group_timeout);
    const bool last = first + size >= count;
    if (result < 0 && !last) {
      // The groups not polled keep nothing from an earlier poll.
      for (uint32_t i = first + size; i < count; ++i) entries[i].reported = 0;
      return result;
    }
  }
  return result;
}
