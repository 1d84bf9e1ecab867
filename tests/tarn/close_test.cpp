// Close reasons in their scenarios, the idle time-out on the virtual clock, the pending-write
// list and callbacks that end their own connection.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "link_fixture.h"

namespace {

using tarntest::Advance;
using tarntest::Events;
using tarntest::PlainConfig;
using tarntest::PollUntil;

// Puts the length in front of the body as two bytes, high byte first: "whole" becomes 00 05 and
// then its five letters.
std::string Bin16(const std::string& body) {
  std::string out;
  out += static_cast<char>(body.size() >> 8);
  out += static_cast<char>(body.size() & 0xFF);
  return out + body;
}

// Adds to the link fixture a view of the connection's internal record and the two halves of the
// shutdown tests: filling the send buffer and checking an orderly end.
class CloseTest : public tarntest::PlainLinkTest {
 protected:
  // Looks the record up by its handle at each call, so no pointer is kept across a poll that may
  // close the connection. Queued needs a connection that is still open.
  tarn_conn* Record() const { return tarn_conn_lookup(handle_.second, handle_.serial_index); }
  uint32_t Queued() const { return tarn_buffer_held(tarn_conn_send_buffer(Record())); }

  // Writes 64 KiB raw records that the peer does not read until some stay in the send buffer.
  void FillUntilQueued(std::string* written) {
    const std::string chunk(65536, 'q');
    // The peer reads nothing, so the system's socket buffers fill up and the rest has to stay in
    // the library. At most 200 * 64 KiB = 12.5 MiB are tried.
    for (int i = 0; i < 200 && Queued() == 0; ++i) {
      // A write reports the whole chunk as taken even when part of it is only queued, so written
      // counts the queued bytes as well.
      ASSERT_EQ(Write(chunk), 65536);
      *written += chunk;
    }
    ASSERT_GT(Queued(), 0u);
  }

  // After a shutdown: the peer gets every byte and then the end of the stream, and the next
  // second closes the connection with reason 2.
  void ExpectSentThenClosedCleanly(const std::string& written) {
    EXPECT_EQ(tarntest::ReadBytes(peer_, written.size(), 10000).size(), written.size());
    EXPECT_TRUE(tarntest::PeerClosedSilently(peer_));
    // The end of the stream alone does not close the connection. The close comes with a poll after
    // the virtual clock has moved on.
    Advance(1);
    tarn_poll(0);
    EXPECT_FALSE(Valid());
    ASSERT_EQ(Events().closes.size(), 1u);
    EXPECT_EQ(Events().closes[0].reason, TARN_CLOSE_SHUTDOWN);
  }
};

TEST_F(CloseTest, PeerClosingItsSideIsReason1) {
  Open(TARN_KIND_BIN16);
  close(peer_);
  peer_ = -1;
  EXPECT_EQ(WaitClosed(), TARN_CLOSE_BROKEN);
  ASSERT_EQ(Events().closes.size(), 1u);
  EXPECT_EQ(Events().closes[0].handle.serial_index, handle_.serial_index);
}

TEST_F(CloseTest, ShutdownWithAnEmptyBufferIsReason2AtTheNextSecond) {
  Open(TARN_KIND_BIN16);
  ASSERT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
  EXPECT_TRUE(tarntest::PeerClosedSilently(peer_));
  // Polls within the same second must leave the connection open, however many there are.
  for (int i = 0; i < 3; ++i) tarn_poll(0);
  EXPECT_TRUE(Valid());
  Advance(1);
  tarn_poll(0);
  EXPECT_FALSE(Valid());
  ASSERT_EQ(Events().closes.size(), 1u);
  EXPECT_EQ(Events().closes[0].reason, TARN_CLOSE_SHUTDOWN);
}

TEST_F(CloseTest, ShutdownSendsTheQueuedBytesBeforeClosingTheSendingSide) {
  Open(TARN_KIND_RAW, PlainConfig(4096, 8 << 20));
  std::string written;
  FillUntilQueued(&written);
  ASSERT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
  // New data is refused while the old is still queued, so the peer must receive exactly the bytes
  // in written.
  EXPECT_EQ(Write("more"), TARN_E_SHUTDOWN);
  ExpectSentThenClosedCleanly(written);
}

TEST_F(CloseTest, APartWriteIsQueuedAndSentByLaterPolls) {
  Open(TARN_KIND_RAW, PlainConfig(4096, 8 << 20));
  std::string written;
  FillUntilQueued(&written);
  // pending is the connection's index in the library's list of waiting writes, and TARN_NONE means
  // that it is not in the list.
  EXPECT_NE(Record()->pending, TARN_NONE);
  EXPECT_EQ(tarn_lib.pending_count, 1u);
  const std::string received = tarntest::ReadBytes(peer_, written.size(), 10000);
  EXPECT_EQ(received, written);
  // The peer may have read the last bytes before the library has taken the connection off its
  // list, so this polls until that is done.
  EXPECT_TRUE(PollUntil([&] { return Record()->pending == TARN_NONE; }));
  EXPECT_EQ(tarn_lib.pending_count, 0u);
  EXPECT_EQ(Queued(), 0u);
}

TEST_F(CloseTest, IdleTimeOutClosesAfterMoreThanItsSeconds) {
  Open(TARN_KIND_BIN16);
  // Exactly 120 idle seconds are still allowed. The connection closes at 121, when the idle time
  // is greater than the limit.
  Advance(120);
  tarn_poll(0);
  EXPECT_TRUE(Valid());
  Advance(1);
  tarn_poll(0);
  EXPECT_FALSE(Valid());
  ASSERT_EQ(Events().closes.size(), 1u);
  EXPECT_EQ(Events().closes[0].reason, TARN_CLOSE_IDLE);
}

TEST_F(CloseTest, ConsumedRecordsRefreshTheIdleClockButHalfRecordsDoNot) {
  Open(TARN_KIND_BIN16);
  Advance(60);
  ASSERT_TRUE(tarntest::WriteAll(peer_, Bin16("whole")));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 1; }));
  Advance(60);
  // Announces 9 bytes but brings only 4. The explicit size of 6 is needed because the text begins
  // with a zero byte, at which a plain C string would end.
  ASSERT_TRUE(tarntest::WriteAll(peer_, std::string("\x00\x09half", 6)));
  for (int i = 0; i < 3; ++i) tarn_poll(5);
  // The whole record arrived at second 60 and the half one at 120. At 180 the connection still
  // stands and at 181 it closes; had the half record counted, it would have lasted past 240.
  Advance(60);
  tarn_poll(0);
  EXPECT_TRUE(Valid());  // 120 seconds after the whole record
  Advance(1);
  tarn_poll(0);
  EXPECT_FALSE(Valid());
  EXPECT_EQ(Events().closes.back().reason, TARN_CLOSE_IDLE);
}

TEST_F(CloseTest, WritesDoNotCountAsActivity) {
  Open(TARN_KIND_BIN16);
  for (int i = 0; i < 4; ++i) {
    Advance(30);
    // The result counts the two length bytes too: 2 + 4 = 6.
    ASSERT_EQ(Write("busy"), 6);
    tarn_poll(0);
  }
  // The last write was at second 120, yet the connection closes at 121, counted from its opening.
  Advance(1);
  tarn_poll(0);
  EXPECT_FALSE(Valid());
  EXPECT_EQ(Events().closes.back().reason, TARN_CLOSE_IDLE);
}

TEST_F(CloseTest, TimeOutZeroClosesOneSecondAfterTheLastActivity) {
  Open(TARN_KIND_BIN16);
  tarn_conn_set_timeout(handle_.second, handle_.serial_index, 0);
  // The limit must be exceeded, and 0 seconds of idling do not exceed 0, so a poll in the same
  // second changes nothing.
  tarn_poll(0);
  EXPECT_TRUE(Valid());
  Advance(1);
  tarn_poll(0);
  EXPECT_FALSE(Valid());
  EXPECT_EQ(Events().closes.back().reason, TARN_CLOSE_IDLE);
}

// Bytes that never left make the close a failure, not a clean shutdown.
TEST_F(CloseTest, IdleCloseAfterShutdownWithBytesLeftIsReason1) {
  Open(TARN_KIND_RAW, PlainConfig(4096, 8 << 20));
  std::string written;
  FillUntilQueued(&written);
  ASSERT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
  tarn_conn_set_timeout(handle_.second, handle_.serial_index, 0);
  // The peer has read nothing, so the time-out arrives with bytes still in the send buffer.
  Advance(1);
  tarn_poll(0);
  EXPECT_FALSE(Valid());
  ASSERT_EQ(Events().closes.size(), 1u);
  EXPECT_EQ(Events().closes.back().reason, TARN_CLOSE_BROKEN);
}

// The time-out of a shutdown counts from the shutdown: a connection idle for most of its time-out
// still gets the whole of it to send what is queued.
TEST_F(CloseTest, AShutdownGivesTheQueuedBytesTheWholeTimeOut) {
  Open(TARN_KIND_RAW, PlainConfig(4096, 8 << 20));
  Advance(119);
  tarn_poll(0);
  std::string written;
  FillUntilQueued(&written);
  ASSERT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
  // 119 + 2 = 121 seconds since the opening would be past the limit of 120, but only 2 have passed
  // since the shutdown.
  Advance(2);
  tarn_poll(0);
  ASSERT_TRUE(Valid());
  ExpectSentThenClosedCleanly(written);
}

// A shutdown after the failure does not make the close look clean.
TEST_F(CloseTest, AHardSendFailureEmptiesTheBufferAndClosesWithReason1NextSecond) {
  for (bool then_shut_down : {false, true}) {
    SCOPED_TRACE(then_shut_down);
    // Both rounds run inside one test, so the fixture is taken down and set up by hand to give
    // each a fresh library and an empty event list.
    TearDown();
    SetUp();
    Open(TARN_KIND_BIN16);
    // Lingering for 0 seconds makes close send a reset instead of an orderly end, so the next send
    // on the other side fails.
    linger reset{1, 0};
    setsockopt(peer_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(peer_);
    peer_ = -1;
    // Gives the reset time to reach the library's socket before the write.
    usleep(20000);
    // The failing write still returns its full size, 2 + 13 = 15. The failure shows in the closing
    // state, the emptied buffer and the refusal of the next write.
    EXPECT_EQ(Write("into the void"), 15);
    EXPECT_EQ(Record()->closing, TARN_CLOSING_SEND_FAILED);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(Write("again"), TARN_E_SHUTDOWN);
    if (then_shut_down) {
      EXPECT_EQ(tarn_conn_shutdown(handle_.second, handle_.serial_index), 0);
    }
    Advance(1);
    tarn_poll(0);
    EXPECT_FALSE(Valid());
    ASSERT_EQ(Events().closes.size(), 1u);
    EXPECT_EQ(Events().closes.back().reason, TARN_CLOSE_BROKEN);
  }
}

TEST_F(CloseTest, AFailedTcpConnectIsSeenThroughTheRead) {
  // Listens only to learn a free port and closes it again, so that nothing accepts connections
  // there.
  listener_ = tarntest::ListenLoopback(&port_);
  close(listener_);
  listener_ = -1;
  const tarn_config config = PlainConfig();
  context_ = tarn_context_create(&config);
  tarn_context_set_protocol(context_, TARN_KIND_BIN16, tarntest::RecordCallback);
  tarn_context_set_close_callback(context_, tarntest::CloseCallback);
  const tarn_addr address = tarntest::LoopbackAddress(port_);
  handle_ = tarn_context_connect(context_, &address);
  // The handle is valid although the connection will fail. The failure comes out during the polls
  // that follow, as a close like any other.
  ASSERT_TRUE(Valid());
  EXPECT_EQ(WaitClosed(), TARN_CLOSE_BROKEN);
}

TEST_F(CloseTest, ACloseCallbackMayDestroyItsContext) {
  Open(TARN_KIND_BIN16);
  // The context goes away while the library is still inside the poll that reported the close, so
  // that poll must not use it after the callback.
  Events().on_close = [&](tarn_handle, int32_t) { tarn_context_destroy(context_); };
  close(peer_);
  peer_ = -1;
  EXPECT_EQ(WaitClosed(), TARN_CLOSE_BROKEN);
  EXPECT_FALSE(tarn_context_is_valid(context_));
}

TEST_F(CloseTest, ARecordCallbackMayDestroyItsContextMidRead) {
  Open(TARN_KIND_BIN16);
  Events().on_record = [&](tarn_handle, uint8_t*, uint32_t) {
    tarn_context_destroy(context_);
    return 0;
  };
  // Both records go out in one write, so the second can already be in the receive buffer when the
  // callback for the first destroys the context. It must not be delivered.
  ASSERT_TRUE(tarntest::WriteAll(peer_, Bin16("one") + Bin16("two")));
  ASSERT_TRUE(PollUntil([&] { return !Valid(); }));
  EXPECT_EQ(Events().records, (std::vector<std::string>{"one"}));
  // Destroying the context ends its connections without calling the close callback.
  EXPECT_TRUE(Events().closes.empty());
}

TEST_F(CloseTest, APendingListWithFreedEntriesNeverRunsPastItsEnd) {
  Restart(1, 4);
  tarn_conn* records[4];
  for (tarn_conn*& r : records) {
    r = tarn_conn_record_alloc();
    ASSERT_NE(r, nullptr);
    tarn_conn_queue_write(r);
  }
  // Frees two entries in the middle of the list. If their places were not reclaimed, the two fresh
  // records would get the indexes 4 and 5, past the four places there are.
  tarn_conn_record_free(records[1]);
  tarn_conn_record_free(records[2]);
  tarn_conn* fresh[2] = {tarn_conn_record_alloc(), tarn_conn_record_alloc()};
  for (tarn_conn* r : fresh) tarn_conn_queue_write(r);
  EXPECT_EQ(tarn_lib.pending_count, 4u);
  // Checks both directions: each record knows its place in the list, and that place points back to
  // the record.
  for (tarn_conn* r : {records[0], records[3], fresh[0], fresh[1]}) {
    ASSERT_LT(r->pending, 4u);
    EXPECT_EQ(tarn_lib.pending[r->pending], r);
  }
  for (tarn_conn* r : {records[0], records[3], fresh[0], fresh[1]}) tarn_conn_record_free(r);
}

}  // namespace
