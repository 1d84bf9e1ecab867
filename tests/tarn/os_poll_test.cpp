// The poll emulation and the socket wrappers of the OS layer.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "tarn/lib/os.h"
#include "tarn_fixture.h"

namespace {

using tarntest::TarnTest;

// A socket pair whose first end is readable once `Make` wrote to the second.
struct Pair {
  // -1 marks an end that is not open, so the destructor closes nothing after a failed socketpair.
  int a = -1;
  int b = -1;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  // A test that closes an end itself must set it to -1, or the number is closed a second time here
  // and may by then belong to another descriptor.
  ~Pair() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
  // The byte is not read back by these tests, so the first end stays readable for as long as the
  // pair lives.
  void MakeReadable() const { ASSERT_EQ(write(b, "x", 1), 1); }
};

// Entries start without a socket, asking for reads and reporting nothing, so a test fills in just
// the slots it needs.
std::vector<tarn_poll_entry> Table(size_t count) {
  return std::vector<tarn_poll_entry>(count, tarn_poll_entry{TARN_SOCK_NONE, TARN_POLL_READ, 0});
}

long ElapsedMs(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// The 200 ms bound lies well below the 500 ms time-out, so a call that slept through its time-out
// would fail.
TEST_F(TarnTest, PollWithoutAnyConnectionReturnsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tarn_poll(500), 0);
  EXPECT_LT(ElapsedMs(start), 200);
}

// Entry 3 starts with a stale report, which must be cleared even though there is no socket to wait
// for.
TEST(TarnPollTable, EmptyTableIsAnsweredAtOnceWithNothingReported) {
  auto table = Table(200);
  table[3].reported = TARN_POLL_READ;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(tarn_poll_all(table.data(), static_cast<uint32_t>(table.size()), 500), 0);
  EXPECT_LT(ElapsedMs(start), 200);
  EXPECT_EQ(table[3].reported, 0);
}

// Groups hold 64 entries, so index 64 is the first entry of the second group. A first group
// without sockets must not end the scan.
TEST(TarnPollTable, SixtyFifthEntryIsServedWhenTheFirstGroupIsEmpty) {
  Pair pair;
  pair.MakeReadable();
  auto table = Table(65);
  table[64].socket = pair.a;
  EXPECT_GT(tarn_poll_all(table.data(), 65, 100), 0);
  EXPECT_EQ(table[64].reported, TARN_POLL_READ);
}

// Here the first group has sockets but none is ready, so its wait runs out before the second group
// gets its turn.
TEST(TarnPollTable, SixtyFifthEntryIsServedBehindSixtyFourIdleSockets) {
  std::vector<Pair> idle(64);
  Pair ready;
  ready.MakeReadable();
  auto table = Table(65);
  for (int i = 0; i < 64; ++i) table[i].socket = idle[i].a;
  table[64].socket = ready.a;
  tarn_poll_all(table.data(), 65, 100);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(table[i].reported, 0) << i;
  EXPECT_EQ(table[64].reported, TARN_POLL_READ);
}

// All 65 sockets are readable, yet a single select call counts 64 and leaves the entry at index 64
// unreported.
TEST(TarnPollTable, OneGroupWatchesAtMostSixtyFourSocketsPerDirection) {
  std::vector<Pair> pairs(65);
  auto table = Table(65);
  for (int i = 0; i < 65; ++i) {
    pairs[i].MakeReadable();
    table[i].socket = pairs[i].a;
  }
  EXPECT_EQ(tarn_poll_select(table.data(), 65, 0), 64);
  EXPECT_EQ(table[63].reported, TARN_POLL_READ);
  EXPECT_EQ(table[64].reported, 0);
}

// The result counts watched sockets, not table entries: two entries sharing one socket give 1,
// though both get their flag.
TEST(TarnPollTable, TheSameSocketTwiceIsWatchedOnceAndReportedToBoth) {
  Pair pair;
  pair.MakeReadable();
  auto table = Table(2);
  table[0].socket = table[1].socket = pair.a;
  EXPECT_EQ(tarn_poll_select(table.data(), 2, 0), 1);
  EXPECT_EQ(table[0].reported, TARN_POLL_READ);
  EXPECT_EQ(table[1].reported, TARN_POLL_READ);
}

TEST(TarnPollTable, AFailedGroupLeavesNoStaleReadinessInTheGroupsAfterIt) {
  Pair ready;
  ready.MakeReadable();
  Pair closed;
  // The number is kept after the close so that the first group holds an invalid descriptor. No
  // descriptor may be opened before the poll, since it could take over this number.
  const int stale = closed.a;
  close(closed.a);
  closed.a = -1;
  auto table = Table(65);
  table[0].socket = stale;
  table[64].socket = ready.a;
  // Preset so that the final check proves the flag was cleared after the first group failed, and
  // not merely left at zero.
  table[64].reported = TARN_POLL_READ;
  EXPECT_LT(tarn_poll_all(table.data(), 65, 0), 0);
  EXPECT_EQ(table[64].reported, 0);
}

// Both ends of a fresh pair can be written and neither can be read. The second entry asks for
// reads alone, so its writability goes unreported and the count is 1.
TEST(TarnPollTable, WritableIsReportedOnlyWhenAsked) {
  Pair pair;
  auto table = Table(2);
  table[0] = {pair.a, TARN_POLL_WRITE, 0};
  table[1] = {pair.b, TARN_POLL_READ, 0};
  EXPECT_EQ(tarn_poll_select(table.data(), 2, 0), 1);
  EXPECT_EQ(table[0].reported, TARN_POLL_WRITE);
  EXPECT_EQ(table[1].reported, 0);
}

// The expected values fit timeout * 64 / (count + 64) + 1: for 1000 ms and 65 entries, 64000 / 129
// is 496, plus 1 gives 497. The added 1 keeps short waits above zero, a zero time-out stays zero,
// and the last case needs a product wider than 32 bits.
TEST(TarnPollTable, GroupTimeOutSpreadsTheTimeOverTheGroups) {
  EXPECT_EQ(tarn_poll_group_timeout(1000, 65), 1000 * 64 / 129 + 1);
  EXPECT_EQ(tarn_poll_group_timeout(100, 65535), 1);
  EXPECT_EQ(tarn_poll_group_timeout(0, 200), 0);
  EXPECT_EQ(tarn_poll_group_timeout(2000000000, 64), 1000000001);
}

TEST(TarnPollTable, SocketNumbersAboveTheSelectLimitAreSafe) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Descriptor numbers must be below the soft limit, so number 1500 needs a limit of at least
  // 1501.
  if (limit.rlim_cur < 1501) GTEST_SKIP() << "descriptor limit too low";
  Pair pair;
  pair.MakeReadable();
  ASSERT_EQ(dup2(pair.a, 1500), 1500);
  auto table = Table(1);
  table[0].socket = 1500;
  EXPECT_EQ(tarn_poll_select(table.data(), 1, 100), 1);
  EXPECT_EQ(table[0].reported, TARN_POLL_READ);
  close(1500);
}

TEST(TarnSocket, SendAfterShutdownGivesMinus33AndNoSignal) {
  uint16_t port = 0;
  const int listener = tarntest::ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  const tarn_sock s = tarn_sock_open();
  ASSERT_NE(s, TARN_SOCK_NONE);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  ASSERT_EQ(tarn_sock_connect(s, loopback, port), 0);
  const int accepted = tarntest::AcceptWithin(listener, 1000);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(tarn_sock_shutdown_send(s), 0);
  // Writing after shutdown can raise SIGPIPE, which would end the test process, so reaching the
  // next check is part of the test.
  EXPECT_LT(tarn_sock_send(s, "x", 1), 0);
  EXPECT_EQ(tarn_last_error(), -33);
  uint8_t ip[4];
  uint16_t peer_port = 0;
  // Only the sending direction was shut down, so the socket is still connected and its peer
  // address can be read.
  EXPECT_EQ(tarn_sock_peer(s, ip, &peer_port), 0);
  EXPECT_EQ(peer_port, port);
  tarn_sock_close(s);
  close(accepted);
  close(listener);
}

TEST(TarnSocket, ConnectToAClosedPortIsRefusedOrInProgress) {
  uint16_t port = 0;
  // Opening and closing a listener yields a port number on which nothing is expected to listen.
  const int listener = tarntest::ListenLoopback(&port);
  close(listener);
  const tarn_sock s = tarn_sock_open();
  tarn_sock_set_nonblocking(s);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  if (tarn_sock_connect(s, loopback, port) != 0) {
    const int32_t error = tarn_last_error();
    // A non-blocking connect may learn of the refusal at once (-19) or still be under way (-23),
    // depending on timing.
    EXPECT_TRUE(error == -19 || error == -23) << error;
  }
  tarn_sock_close(s);
}

TEST(TarnRandom, FillsTheWholeBuffer) {
  std::vector<uint8_t> a(4096, 0), b(4096, 0);
  ASSERT_NE(tarn_random_bytes(a.data(), 4096), 0);
  ASSERT_NE(tarn_random_bytes(b.data(), 4096), 0);
  // Two untouched buffers would compare equal, while two random draws of 4096 bytes practically
  // never do.
  EXPECT_NE(a, b);
}

}  // namespace
