// Library limits, contexts, serial-checked handles and the operations on a connection.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "link_fixture.h"

namespace {

using tarntest::Events;
using tarntest::PlainConfig;
using tarntest::TarnTest;

// A handle carries the record's table index in the upper 16 bits of serial_index, which limits how
// large the table may be.
TEST(TarnInit, AcceptsAtMost65535Connections) {
  EXPECT_EQ(tarn_init(1, 65535), 1);
  EXPECT_EQ(tarn_init(1, 65536), 0);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
  tarn_finish();
}

TEST_F(TarnTest, ZeroLimitsInTheConfigurationAreRefused) {
  // One field is zero per pass while the others keep usable values, so a refusal can be put down
  // to that field.
  for (int field = 0; field < 4; ++field) {
    tarn_config config = PlainConfig();
    if (field == 0) config.max_connections = 0;
    if (field == 1) config.receive_bytes = 0;
    if (field == 2) config.send_bytes = 0;
    if (field == 3) config.idle_timeout = 0;
    // Clears the error left by the pass before, which has the same code and would hide a missing
    // report.
    tarn_set_error(0);
    EXPECT_EQ(tarn_context_create(&config), nullptr) << field;
    EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG) << field;
  }
  tarn_config config = PlainConfig();
  // Unlike the four limits, zero is a valid size here: the connections then have no user bytes.
  config.user_bytes = 0;
  tarn_context* context = tarn_context_create(&config);
  EXPECT_NE(context, nullptr);
  tarn_context_destroy(context);
}

TEST_F(TarnTest, ContextsBeyondTheTableAreRefusedWithMinus34) {
  // The library restarts with room for a single context, so the second creation fails until the
  // first is destroyed and gives its place back.
  Restart(1, 4);
  const tarn_config config = PlainConfig();
  tarn_context* first = tarn_context_create(&config);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tarn_context_create(&config), nullptr);
  EXPECT_EQ(tarn_last_error(), TARN_E_NO_MEMORY);
  tarn_context_destroy(first);
  EXPECT_NE(tarn_context_create(&config), nullptr);
}

TEST_F(TarnTest, SetProtocolReportsThePreviousCallbackAndRefusesUnknownKinds) {
  const tarn_config config = PlainConfig();
  tarn_context* context = tarn_context_create(&config);
  EXPECT_EQ(tarn_context_set_protocol(context, TARN_KIND_BIN16, tarntest::RecordCallback), nullptr);
  // Passing null removes the callback and returns the one that was set, so the next call finds
  // none.
  EXPECT_EQ(tarn_context_set_protocol(context, TARN_KIND_BIN16, nullptr), &tarntest::RecordCallback);
  EXPECT_EQ(tarn_context_set_protocol(context, TARN_KIND_BIN16, nullptr), nullptr);
  // Null is also what a first registration returns, so the error code is what tells a refused kind
  // from an empty slot.
  EXPECT_EQ(tarn_context_set_protocol(context, 5, tarntest::RecordCallback), nullptr);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
  EXPECT_EQ(tarn_context_set_close_callback(context, tarntest::CloseCallback), nullptr);
  EXPECT_EQ(tarn_context_set_close_callback(context, nullptr), &tarntest::CloseCallback);
}

TEST_F(TarnTest, ConnectOnAnInvalidContextIsMinus103) {
  const tarn_addr address = tarntest::LoopbackAddress(9);
  tarn_handle handle = tarn_context_connect(nullptr, &address);
  EXPECT_EQ(handle.serial_index, tarn_null_handle.serial_index);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONTEXT);
  const tarn_config config = PlainConfig();
  tarn_context* context = tarn_context_create(&config);
  tarn_context_destroy(context);
  // The pointer is stale on purpose: connect must recognise that it no longer names a live
  // context.
  handle = tarn_context_connect(context, &address);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONTEXT);
}

TEST_F(TarnTest, TheNullHandleFailsEveryCheck) {
  const tarn_handle h = tarn_null_handle;
  EXPECT_EQ(tarn_conn_is_valid(h.second, h.serial_index), 0);
  EXPECT_EQ(tarn_conn_write(h.second, h.serial_index, "x", 1), TARN_E_BAD_HANDLE);
  EXPECT_EQ(tarn_conn_shutdown(h.second, h.serial_index), TARN_E_BAD_HANDLE);
  // The calls from here on answer with 0, null or nothing, which alone does not name the cause.
  // The error is cleared before each one so that the code read afterwards is its own.
  tarn_set_error(0);
  EXPECT_EQ(tarn_conn_is_ready(h.second, h.serial_index), 0);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_HANDLE);
  tarn_set_error(0);
  EXPECT_EQ(tarn_conn_check_connected(h.second, h.serial_index), 0);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_HANDLE);
  tarn_set_error(0);
  EXPECT_EQ(tarn_conn_user_area(h.second, h.serial_index), nullptr);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_HANDLE);
  tarn_set_error(0);
  tarn_conn_set_timeout(h.second, h.serial_index, 5);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_HANDLE);
}

class ConnectionTest : public tarntest::PlainLinkTest {};

TEST_F(ConnectionTest, AClosedConnectionsHandleStaysInvalidAfterItsRecordIsReused) {
  Open(TARN_KIND_BIN16);
  const tarn_handle old = handle_;
  // Shutdown only starts the end of the connection. The handle stays valid until a poll, after the
  // clock has moved on, carries out the close and gives the record back.
  ASSERT_EQ(tarn_conn_shutdown(old.second, old.serial_index), 0);
  tarntest::Advance(1);
  tarn_poll(0);
  ASSERT_FALSE(Valid());
  EXPECT_EQ(tarn_conn_write(old.second, old.serial_index, "x", 1), TARN_E_BAD_HANDLE);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_HANDLE);

  const tarn_addr address = tarntest::LoopbackAddress(port_);
  const tarn_handle fresh = tarn_context_connect(context_, &address);
  ASSERT_EQ(tarn_conn_is_valid(fresh.second, fresh.serial_index), 1);
  // The new connection sits at the same table index, so the old handle can be told apart by its
  // second and serial alone. Without that check it would write to a stranger's connection.
  EXPECT_EQ(fresh.serial_index >> 16, old.serial_index >> 16);
  EXPECT_EQ(tarn_conn_is_valid(old.second, old.serial_index), 0);
  EXPECT_EQ(tarn_conn_write(old.second, old.serial_index, "x", 1), TARN_E_BAD_HANDLE);
}

// The low 16 bits of serial_index count the records taken within one second. Open takes the first
// and the loop 65534 more, which makes 65535, so the connect after it asks for the 65536th.
TEST_F(ConnectionTest, The65536thRecordOfOneSecondIsRefusedEvenWithRoom) {
  Open(TARN_KIND_BIN16);
  // Burn the serials of this second: each record taken and given back spends one.
  for (int i = 1; i < 65535; ++i) {
    tarn_conn* record = tarn_conn_record_alloc();
    ASSERT_NE(record, nullptr) << i;
    // Giving the record back at once keeps the table almost empty, so the later refusal comes from
    // the spent serials and not from lack of room.
    tarn_conn_record_free(record);
  }
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  tarn_handle refused = tarn_context_connect(context_, &address);
  EXPECT_EQ(tarn_conn_is_valid(refused.second, refused.serial_index), 0);
  EXPECT_EQ(tarn_last_error(), TARN_E_NO_CONNECTION);
  tarntest::Advance(1);
  const tarn_handle next = tarn_context_connect(context_, &address);
  ASSERT_EQ(tarn_conn_is_valid(next.second, next.serial_index), 1);
  // A new second starts the count again at 0.
  EXPECT_EQ(next.serial_index & 0xFFFF, 0u);
}

TEST_F(ConnectionTest, FullSlotsRefuseAConnectWithMinus101) {
  tarn_config config = PlainConfig();
  // Open takes the context's one slot, so the next connect is refused with the same code as when
  // the serials run out.
  config.max_connections = 1;
  Open(TARN_KIND_BIN16, config);
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  const tarn_handle second = tarn_context_connect(context_, &address);
  EXPECT_EQ(tarn_conn_is_valid(second.second, second.serial_index), 0);
  EXPECT_EQ(tarn_last_error(), TARN_E_NO_CONNECTION);
}

TEST_F(ConnectionTest, WriteAfterShutdownIsMinus33) {
  Open(TARN_KIND_BIN16);
  ASSERT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
  // Until a poll closes the connection the handle is still valid, so the answer is the shutdown
  // error and not the one for a bad handle.
  EXPECT_EQ(Write("late"), TARN_E_SHUTDOWN);
  EXPECT_EQ(tarn_last_error(), TARN_E_SHUTDOWN);
}

TEST_F(ConnectionTest, WriteBeforeTheProtocolIsSetIsRefused) {
  // These steps stand in for Open, which would set a protocol. Without one the library has no
  // framing for the record, so a write on a valid handle has to fail.
  listener_ = tarntest::ListenLoopback(&port_);
  const tarn_config config = PlainConfig();
  context_ = tarn_context_create(&config);
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  handle_ = tarn_context_connect(context_, &address);
  ASSERT_TRUE(Valid());
  EXPECT_EQ(Write("x"), TARN_E_BAD_CONFIG);
}

TEST_F(ConnectionTest, ANewConnectionsUserAreaIsZeroAndHoldsAPointer) {
  Open(TARN_KIND_BIN16);
  auto* area = static_cast<uint8_t*>(tarn_conn_user_area(handle_.second, handle_.serial_index));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % alignof(void*), 0u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(area[i], 0);
  void* self = this;
  // Leaves non-zero bytes in the area before the connection ends. When the record is used again,
  // the second loop shows that the area is cleared on taking and not just at the start.
  std::memcpy(area, &self, sizeof self);
  ASSERT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
  tarntest::Advance(1);
  tarn_poll(0);
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  handle_ = tarn_context_connect(context_, &address);
  area = static_cast<uint8_t*>(tarn_conn_user_area(handle_.second, handle_.serial_index));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(area[i], 0);
}

TEST_F(ConnectionTest, ALocalAddressIsBoundBeforeTheConnect) {
  listener_ = tarntest::ListenLoopback(&port_);
  uint16_t local_port = 0;
  // Lets the system pick a free port and releases it again. The listener accepted nothing, so no
  // old connection holds the port when the library binds to it.
  const int spare = tarntest::ListenLoopback(&local_port);
  close(spare);
  const tarn_config config = PlainConfig();
  context_ = tarn_context_create(&config);
  tarn_context_set_protocol(context_, TARN_KIND_BIN16, tarntest::RecordCallback);
  tarn_addr address = tarntest::LoopbackAddress(port_);
  address.local_ip[0] = 127;
  address.local_ip[3] = 1;
  address.local_port = local_port;
  handle_ = tarn_context_connect(context_, &address);
  ASSERT_TRUE(Valid());
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  peer_ = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &length);
  ASSERT_GE(peer_, 0);
  // The port that accept reports is the client's own, in network order; it matches only if the
  // bind came before the connect.
  EXPECT_EQ(ntohs(peer.sin_port), local_port);
}

TEST_F(ConnectionTest, APlainConnectIsEstablishedAtOnceButReadyOnlyWhenConnected) {
  // A listener with a full queue ignores the next connection attempt for a while.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address_in{};
  address_in.sin_family = AF_INET;
  address_in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address_in;
  ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address_in), sizeof address_in), 0);
  // With a backlog of 0 the queue is as short as the system allows, and the three connects below
  // are enough to fill it.
  ASSERT_EQ(listen(listener_, 0), 0);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address_in), &length);
  port_ = ntohs(address_in.sin_port);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, because a connect that finds the queue full would otherwise hang the test.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address_in), sizeof address_in);
    fillers.push_back(fd);
  }
  usleep(50000);
  const tarn_config config = PlainConfig();
  context_ = tarn_context_create(&config);
  tarn_context_set_protocol(context_, TARN_KIND_BIN16, tarntest::RecordCallback);
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  handle_ = tarn_context_connect(context_, &address);
  ASSERT_TRUE(Valid());
  // The state is set without waiting for TCP, as a plain link has no handshake of its own. Code
  // that needs a usable connection must ask tarn_conn_is_ready, which still answers 0 here.
  EXPECT_EQ(tarn_conn_lookup(handle_.second, handle_.serial_index)->state, TARN_STATE_ESTABLISHED);
  EXPECT_EQ(tarn_conn_is_ready(handle_.second, handle_.serial_index), 0);
  for (int fd : fillers) close(fd);
}

TEST_F(ConnectionTest, AConnectThatFailsAtOnceGivesNoCloseCallback) {
  listener_ = tarntest::ListenLoopback(&port_);
  const tarn_config config = PlainConfig();
  context_ = tarn_context_create(&config);
  tarn_context_set_close_callback(context_, tarntest::CloseCallback);
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  // dup returns the lowest free descriptor number, and the limit is one above the highest number
  // allowed. If 7 is free, a limit of 7 permits 0 to 6, all in use, so the next socket call fails.
  const int lowest_free = dup(0);
  close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  handle_ = tarn_context_connect(context_, &address);
  // Takes the error before other calls can change it, and the limit is restored before the checks,
  // since they may need descriptors themselves.
  const int32_t error = tarn_last_error();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(Valid());
  EXPECT_EQ(error, -5);
  // A poll gives a postponed close callback its chance to run. The caller already learned of the
  // failure from the returned handle, so none may come.
  tarn_poll(0);
  EXPECT_TRUE(Events().closes.empty());
}

TEST_F(ConnectionTest, ConnectionsDieWithTheirContextWithoutACloseCallback) {
  Open(TARN_KIND_BIN16);
  tarn_context_destroy(context_);
  // Checked without a poll in between: destroying the context ends its connections at once.
  EXPECT_FALSE(Valid());
  EXPECT_TRUE(Events().closes.empty());
  EXPECT_TRUE(tarntest::PeerClosedSilently(peer_));
}

}  // namespace
