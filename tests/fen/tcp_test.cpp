// Client and server contexts over the loopback: records both ways, the close reasons, connect
// failures, the limits and the refused context settings.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback.h"

namespace {

using fentest::Accepted;
using fentest::CloseLog;
using fentest::FenLoopback;

using fentest::Received;

// Puts client and server contexts in one process and joins them over the loopback, so that beating
// moves both ends together. Sends fill a connection's buffers, and later passes carry the bytes
// across and hand records, accepts and close reasons to callbacks that log them in static lists.
// Tests therefore act, pump until a condition holds, and then read those lists, moving the virtual
// clock where a time-out matters. A connection is named by its record and serial together, since
// records are reused. This helper finds a port that refuses connections.
uint16_t ClosedPort() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0, so the system picks a free one and getsockname tells which.
  bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t size = sizeof sa;
  getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &size);
  // Bound but never listening, and now closed, so a connect to this port should find nobody.
  close(sock);
  return ntohs(sa.sin_port);
}

TEST_F(FenLoopback, ClientAndServerEchoRecords) {
  tcpcontext* server = EchoServer();
  ASSERT_NE(server, nullptr);
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  // The second payload is the two characters 4 and 1, so it is recorded as 3431 and not as 41.
  const std::string payloads[] = {"", "41", std::string(2000, 'a')};
  for (const auto& p : payloads) {
    // The three sends are made without a pass in between: 2 + 4 + 2002 bytes wait together in the
    // 4096-byte buffer.
    EXPECT_EQ(fen_send_bin16(c.rec, c.serial, p.data(), static_cast<int32_t>(p.size())),
              static_cast<int32_t>(p.size()) + 2);
  }
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Received::records.size() == 3; }));
  EXPECT_EQ(Received::records[0], "");
  EXPECT_EQ(Received::records[1], "3431");
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += "61";
  EXPECT_EQ(Received::records[2], expected);
}

TEST_F(FenLoopback, NonBlockingConnectRefusesWritesUntilItsFirstWritablePass) {
  tcpcontext* server = EchoServer();
  tcpcontext* client = RecordingClient();
  // Connects directly instead of through ConnectedTo, because the state before the connection is
  // complete is what is tested.
  conn_t c = fen_tcpcontext_connect(client, "127.0.0.1", fen_tcpcontext_get_listen_port(server));
  ASSERT_TRUE(fen_conn_is_valid(c.rec, c.serial));
  EXPECT_EQ(conn_write(c.rec, c.serial, "x", 1), FEN_ECONNECTING);
  // No room while connecting is a normal answer, so the last error is 0. A caller that sees 0 has
  // to look at the error to tell this from a bad handle.
  EXPECT_EQ(fen_conn_writable(c.rec, c.serial), 0);
  EXPECT_EQ(fen_get_last_error(), 0);
  EXPECT_EQ(fen_conn_is_write_done(c.rec, c.serial), 1);
  // The framed send looks at the room first and so reports FEN_ESENDROOM, where conn_write names
  // the pending connect.
  EXPECT_EQ(fen_send_bin16(c.rec, c.serial, "x", 1), FEN_ESENDROOM);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return c.rec->connected == 1; }));
  // The refused writes must not have left bytes that would go out once connected.
  EXPECT_EQ(fen_buf_len(&c.rec->ewb), 0);
  EXPECT_EQ(fen_conn_writable(c.rec, c.serial), 4096);
}

TEST_F(FenLoopback, PeerCloseIsReasonOneAndADrainedLocalCloseIsReasonTwo) {
  tcpcontext* server = EchoServer();
  // Both contexts now report to the same list, so the order of the two closes can be checked too.
  fen_tcpcontext_set_conn_closewatcher(server, CloseLog::Watch);
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Accepted::handles.size() == 1; }));
  conn_t accepted = Accepted::handles[0];
  fen_conn_close(accepted.rec, accepted.serial);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return !fen_conn_is_valid(c.rec, c.serial); }));
  // The accepted side had nothing to send and is released as drained. The client then reads the
  // end of the stream, which is the other reason.
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_DRAINED, FEN_CLOSE_EOF_OR_IO_ERROR}));
  EXPECT_FALSE(fen_conn_is_valid(accepted.rec, accepted.serial));
}

TEST_F(FenLoopback, IdleConnectionIsClosedAfterItsTimeOutAndReleasedWithReasonTwo) {
  tcpcontext* server = EchoServer();
  // At most 4 connections and a time-out of 30 seconds.
  conn_t c = ConnectedTo(RecordingClient(4, 30), fen_tcpcontext_get_listen_port(server));
  fen_log_set_level(1);
  // Exactly 30 seconds is still within the time-out; the 31st second ends it.
  fentest::VirtualClock::seconds += 30;
  fentest::FenTest::Beat(2);
  EXPECT_TRUE(fen_conn_is_valid(c.rec, c.serial));
  fentest::VirtualClock::seconds += 1;
  fentest::FenTest::Beat(2);
  // Closing comes in two steps: this pass marks the connection closed, with its handle still
  // valid, and the next one releases it.
  EXPECT_TRUE(c.rec->closed);
  fentest::FenTest::Beat();
  EXPECT_FALSE(fen_conn_is_valid(c.rec, c.serial));
  // The time-out shows in the log. The reason is the drained one, because nothing was waiting to
  // be sent when the closed connection was released.
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_DRAINED}));
  EXPECT_NE(LogText().find("Warning:4105 connection timeout. fd:"), std::string::npos);
  EXPECT_EQ(fen_stat_get()->inactivity_timeouts > 0, true);
}

TEST_F(FenLoopback, ClosedConnectionWhoseOutputDoesNotDrainInTimeIsReasonThree) {
  tcpcontext* server = EchoServer();
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  // Five bytes now wait to be sent, and no beat runs until the clock has moved.
  ASSERT_EQ(fen_send_bin16(c.rec, c.serial, "abc", 3), 5);
  fen_conn_close(c.rec, c.serial);
  // The time-out can still be changed after the close. With 0, one second is enough to run out.
  fen_conn_set_timeout(c.rec, c.serial, 0);
  fentest::VirtualClock::seconds += 1;
  // Refreshes the time before the only beat, so that this pass already sees the time-out as over.
  fen_update_time();
  fentest::FenTest::Beat();
  EXPECT_FALSE(fen_conn_is_valid(c.rec, c.serial));
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_TIMEOUT}));
}

TEST_F(FenLoopback, ClosedConnectionStillSendsWhatItHoldsBeforeItIsReleased) {
  tcpcontext* server = EchoServer();
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  ASSERT_EQ(fen_send_bin16(c.rec, c.serial, "abc", 3), 5);
  fen_conn_close(c.rec, c.serial);
  // A close shuts the connection to new writes at once, while the five bytes already taken are
  // kept.
  EXPECT_EQ(conn_write(c.rec, c.serial, "x", 1), FEN_EWRITECLOSED);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return !fen_conn_is_valid(c.rec, c.serial); }));
  // Drained and not timed out: the waiting bytes left before the release.
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_DRAINED}));
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return !Accepted::handles.empty(); }));
  EXPECT_GE(Accepted::handles.size(), 1u);
}

TEST_F(FenLoopback, RecordCallbackFailureEndsTheConnectionWithReasonSix) {
  tcpcontext* server = EchoServer();
  // Makes the record callback answer -1 for whatever it receives.
  Received::answer = -1;
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  fen_log_set_level(1);
  fen_send_bin16(c.rec, c.serial, "z", 1);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return !fen_conn_is_valid(c.rec, c.serial); }));
  // The record was handed over before the answer could end the connection, so it is in the list.
  EXPECT_EQ(Received::records, (std::vector<std::string>{"7a"}));
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_PARSER}));
  EXPECT_NE(LogText().find("conn_t detected protocol error on fd "), std::string::npos);
  // The code in the log is the callback's own answer.
  EXPECT_NE(LogText().find(" error code: -1\n"), std::string::npos);
}

TEST_F(FenLoopback, RefusedConnectIsReleasedWithoutTheClosewatcher) {
  tcpcontext* client = RecordingClient();
  fen_log_set_level(1);
  conn_t c = fen_tcpcontext_connect(client, "127.0.0.1", ClosedPort());
  // A refusal on the loopback may be known at once or on a later pass. In the first case no handle
  // is given and the error is set; in the second the handle becomes invalid.
  if (c.rec != nullptr) {
    ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return !fen_conn_is_valid(c.rec, c.serial); }));
    EXPECT_NE(LogText().find("conn.c: connect failed on fd "), std::string::npos);
    // The record lies in a pool, so it can still be read after its release.
    EXPECT_EQ(c.rec->connected, 0u);
  } else {
    EXPECT_EQ(fen_get_last_error(), FEN_ECONNECT);
  }
  fentest::FenTest::Beat(3);
  // The connection never came about, so there is no close to report.
  EXPECT_TRUE(CloseLog::reasons.empty());
  // A failed connect must give its place back, or the context would fill up with refusals.
  EXPECT_EQ(client->conns_in_use, 0);
}

TEST_F(FenLoopback, StaleHandleIsRefusedAfterItsRecordIsReused) {
  tcpcontext* server = EchoServer();
  // With room for one connection, the second connect depends on the first being released
  // completely.
  tcpcontext* client = RecordingClient(1);
  uint16_t port = fen_tcpcontext_get_listen_port(server);
  conn_t first = ConnectedTo(client, port);
  fen_conn_close(first.rec, first.serial);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return !fen_conn_is_valid(first.rec, first.serial); }));
  // The record goes to the next connection made, on this side or on the server's.
  conn_t second = ConnectedTo(client, port);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Accepted::handles.size() == 2; }));
  // Both ends draw from the same pool, and which of them gets the freed record depends on the
  // order of the passes.
  ASSERT_TRUE(second.rec == first.rec || Accepted::handles[1].rec == first.rec);
  EXPECT_NE(first.rec->serial, 0u);
  // A new serial on the same record is what makes the old handle recognisable.
  EXPECT_NE(first.rec->serial, first.serial);
  // conn_write has a code of its own for a stale handle; the other calls answer FEN_EINVAL.
  EXPECT_EQ(conn_write(first.rec, first.serial, "x", 1), FEN_ESTALE);
  EXPECT_EQ(fen_send_bin16(first.rec, first.serial, "x", 1), FEN_EINVAL);
  EXPECT_EQ(fen_conn_writable(first.rec, first.serial), FEN_EINVAL);
  fen_conn_close(first.rec, first.serial);
  EXPECT_EQ(fen_get_last_error(), FEN_EINVAL);
  // The old handle must not close the connection that now lives in the record.
  EXPECT_FALSE(first.rec->closed);
  EXPECT_EQ(fen_conn_get_state_buffer(first.rec, first.serial, nullptr), nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_EINVAL);
}

TEST_F(FenLoopback, HandleOutsideTheConnectionPoolIsNotValid) {
  // The serial matches on purpose: a handle must also point into the connection pool, and this
  // record is on the stack.
  fen_conn outside{};
  outside.serial = 5;
  fen_log_set_level(1);
  EXPECT_EQ(fen_conn_is_valid(&outside, 5), 0);
  EXPECT_NE(LogText().find("conn.c : bad pointer "), std::string::npos);
  EXPECT_EQ(fen_conn_is_valid(nullptr, 5), 0);
}

TEST_F(FenLoopback, WriteErrorsAndASecondCloseHaveTheirCodes) {
  tcpcontext* server = EchoServer();
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  // Null data, a zero length and a null connection are refused alike, before anything reaches the
  // buffer.
  EXPECT_EQ(conn_write(c.rec, c.serial, nullptr, 1), FEN_EINVAL);
  EXPECT_EQ(conn_write(c.rec, c.serial, "x", 0), FEN_EINVAL);
  EXPECT_EQ(conn_write(nullptr, c.serial, "x", 1), FEN_EINVAL);
  EXPECT_EQ(fen_buf_len(&c.rec->wb), 0);

  std::string big(5000, 'b');
  // More than the whole 4096-byte buffer; a write is refused entirely rather than cut.
  EXPECT_EQ(conn_write(c.rec, c.serial, big.data(), 5000), FEN_ENOROOM);
  // 4095 + 2 is 4097, one byte too many.
  EXPECT_EQ(fen_send_bin16(c.rec, c.serial, big.data(), 4095), FEN_ESENDROOM);
  // 65,536 does not fit in a two-byte header, and this is reported ahead of the missing room.
  EXPECT_EQ(fen_send_bin16(c.rec, c.serial, big.data(), 65536), FEN_ETOOLONG);
  // The string holds 5000 bytes, so the length must be refused before any of it is read.
  EXPECT_EQ(fen_send_bin32(c.rec, c.serial, big.data(), 0x40000001), FEN_ETOOLONG);
  // 4093 plus the four-byte header is 4097 again.
  EXPECT_EQ(fen_send_bin32(c.rec, c.serial, big.data(), 4093), FEN_ESENDROOM);
  // The text send adds a newline, which again makes 4097.
  EXPECT_EQ(fen_send_text(c.rec, c.serial, big.data(), 4096), FEN_ESENDROOM);
  // A refused send must not leave a header behind, or the peer would read the next record wrongly.
  EXPECT_EQ(fen_buf_len(&c.rec->wb), 0);
  // 4094 + 2 fills the buffer to the last byte, which is allowed.
  EXPECT_EQ(fen_send_bin16(c.rec, c.serial, big.data(), 4094), 4096);

  fen_log_set_level(1);
  fen_conn_close(c.rec, c.serial);
  EXPECT_EQ(fen_get_last_error(), 0);
  // The first close succeeded and left the error at 0. A second one is told apart from a bad
  // handle by FEN_ECLOSED.
  fen_conn_close(c.rec, c.serial);
  EXPECT_EQ(fen_get_last_error(), FEN_ECLOSED);
  EXPECT_NE(LogText().find("fen_conn_close: already closed serial: " + std::to_string(c.serial) + "\n"),
            std::string::npos);
}

TEST_F(FenLoopback, FullServerRefusesTheNextAcceptWithWarning4225) {
  // The server takes one connection, the client below may make two.
  tcpcontext* server = EchoServer(1);
  fen_log_set_level(1);
  uint16_t port = fen_tcpcontext_get_listen_port(server);
  tcpcontext* client = RecordingClient(2);
  conn_t first = ConnectedTo(client, port);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Accepted::handles.size() == 1; }));
  // The system completes this connection before the server decides on it, so the client counts as
  // connected for a while.
  conn_t second = ConnectedTo(client, port);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([&] { return !fen_conn_is_valid(second.rec, second.serial); }));
  // The refusal reaches the client as an end of stream, and the watcher reports it like any close
  // by the peer.
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_EOF_OR_IO_ERROR}));
  EXPECT_TRUE(fen_conn_is_valid(first.rec, first.serial));
  // The refused connection never reached the accept callback.
  EXPECT_EQ(Accepted::handles.size(), 1u);
  EXPECT_NE(LogText().find("Warning:4225 fen_tcpcontext_create: reached max connection num 1\n"), std::string::npos);
}

TEST_F(FenLoopback, ConnectBeyondTheContextsMaximumIsRefused) {
  tcpcontext* server = EchoServer();
  tcpcontext* client = RecordingClient(1);
  uint16_t port = fen_tcpcontext_get_listen_port(server);
  // No pass runs before the next connect: a connection that is still being made already counts
  // against the maximum.
  conn_t first = fen_tcpcontext_connect(client, "127.0.0.1", port);
  ASSERT_NE(first.rec, nullptr);
  conn_t second = fen_tcpcontext_connect(client, "127.0.0.1", port);
  EXPECT_EQ(second.rec, nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ENOROOM);
  EXPECT_NE(LogText().find("error: cannot over max conn, conn_in_use=1, max_conn=1\n"), std::string::npos);
}

TEST_F(FenLoopback, ConnectToAnUnresolvableHostFailsWith17) {
  // Names under .invalid are reserved and do not resolve.
  conn_t c = fen_tcpcontext_connect(RecordingClient(), "host.invalid", 80);
  EXPECT_EQ(c.rec, nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ECONNECT);
  EXPECT_NE(LogText().find("Fatal:1260 win32 fatal: gethostbyname() error:host.invalid\n"), std::string::npos);
}

TEST_F(FenLoopback, FailedConnectSetUpGivesBackWhatItTook) {
  // A state buffer pool of one block: the second connection finds none.
  tcpcontext* server = EchoServer();
  // Two connections at most, each with a state buffer of 8 bytes.
  tcpcontext* client = Track(fen_tcpcontext_create(0, nullptr, 0, 2, 1024, 1024, 60, 0, 0, 1, 0, 8));
  uint16_t port = fen_tcpcontext_get_listen_port(server);
  // The test takes both blocks itself, so the first connect already finds the pool empty.
  void* only_block = fen_alloc_array_object(client->state_buf_pool);
  ASSERT_NE(only_block, nullptr);
  void* second_block = fen_alloc_array_object(client->state_buf_pool);
  ASSERT_NE(second_block, nullptr);
  // The library-wide count covers other contexts too, so it is compared with its earlier value and
  // not with 0.
  uint32_t in_use = fen_stat_get()->conns_in_use;
  conn_t c = fen_tcpcontext_connect(client, "127.0.0.1", port);
  EXPECT_EQ(c.rec, nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_ENOMEM);
  EXPECT_NE(LogText().find("Bug:7112 connect: statebuf shortage\n"), std::string::npos);
  // The context's count, the library's count and the read buffer must all be back where they were;
  // a leftover in any of them would use up room with each failure.
  EXPECT_EQ(client->conns_in_use, 0);
  EXPECT_EQ(fen_stat_get()->conns_in_use, in_use);
  EXPECT_EQ(fen_array_get(client->rb_pool)->taken, 0);
  fen_free_array_object(client->state_buf_pool, only_block);
  fen_free_array_object(client->state_buf_pool, second_block);
  // Once the blocks are back, the same context connects normally.
  conn_t ok = ConnectedTo(client, port);
  uint32_t size = 0;
  EXPECT_NE(fen_conn_get_state_buffer(ok.rec, ok.serial, &size), nullptr);
  EXPECT_EQ(size, 8u);
}

TEST_F(FenLoopback, ParseCountBoundsTheRecordsHandedOverPerPass) {
  tcpcontext* server = Server();
  // This server only notes what it accepts; the test writes to the client through the accepted
  // handle.
  server->acceptwatcher = Accepted::Watch;
  conn_t c = ConnectedTo(RecordingClient(), fen_tcpcontext_get_listen_port(server));
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Accepted::handles.size() == 1; }));
  conn_t peer = Accepted::handles[0];
  // Three records in one write, 9 bytes. The literals are split because a hex escape runs on
  // through hex digits: "\x01a" would be one character.
  ASSERT_EQ(conn_write(peer.rec, peer.serial, "\x00\x01" "a" "\x00\x01" "b" "\x00\x01" "c", 9), 9);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return !Received::records.empty(); }));
  // One record per pass is what a context does unless told otherwise; the other two wait in the
  // buffer.
  EXPECT_EQ(Received::records.size(), 1u);
  fentest::FenTest::Beat();
  EXPECT_EQ(Received::records.size(), 2u);
  fentest::FenTest::Beat();
  EXPECT_EQ(Received::records, (std::vector<std::string>{"61", "62", "63"}));
  EXPECT_TRUE(fen_conn_is_valid(c.rec, c.serial));
}

TEST_F(FenLoopback, TextAndRawParsersSplitTheStreamTheirWay) {
  tcpcontext* server = Server();
  server->acceptwatcher = Accepted::Watch;
  tcpcontext* client = RecordingClient();
  fen_tcpcontext_set_conn_parser(client, fen_parser_text, Received::Record);
  // Lets one pass hand over the three lines that arrive together.
  fen_tcpcontext_set_conn_parse_count(client, 10);
  conn_t c = ConnectedTo(client, fen_tcpcontext_get_listen_port(server));
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Accepted::handles.size() == 1; }));
  conn_t peer = Accepted::handles[0];
  // A carriage return right before the newline is dropped with it, while the one inside g\rh stays
  // in the record as 0d.
  ASSERT_EQ(conn_write(peer.rec, peer.serial, "abc\r\ndef\ng\rh\n", 13), 13);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return Received::records.size() == 3; }));
  EXPECT_EQ(Received::records, (std::vector<std::string>{"616263", "646566", "670d68"}));

  Received::records.clear();
  // Changes the parser of this live connection; the context keeps the text parser.
  fen_conn_set_parser(c.rec, c.serial, fen_parser_raw, Received::Record);
  // Three bytes and the added newline make 4. The raw parser does not look for line ends, so the
  // 0a shows up in the record.
  ASSERT_EQ(fen_send_text(peer.rec, peer.serial, "xyz", 3), 4);
  ASSERT_TRUE(fentest::FenTest::PumpUntil([] { return !Received::records.empty(); }));
  EXPECT_EQ(Received::records, (std::vector<std::string>{"78797a0a"}));
}

TEST_F(FenLoopback, ContextsWithCipherSettingsItCannotServeAreRefused) {
  // Key lengths 3 and 20 are refused as such. The rows with 16, 24 and 32 get past that check and
  // are refused for their flags: an algorithm that is not served, or receive-only and send-only
  // together.
  struct Case {
    uint32_t flags;
    int32_t key_len;
    int32_t code;
    const char* text;
  } cases[] = {
      {0x1, 3, FEN_EKEYLEN, "Fatal:1201 tcp: bad secret key length: 3\n"},
      {0x2, 20, FEN_EKEYLEN, "Fatal:1201 tcp: bad secret key length: 20\n"},
      {0x4, 16, FEN_EUNSUPPORTED, "Fatal: Twofish algorithm is not supported now\n"},
      {0x1 | 0x2000 | 0x4000, 16, FEN_EINVAL,
       "Fatal: cannot use FEN_BLOCK_CIPHER_ONLY_RECV and FEN_BLOCK_CIPHER_ONLY_SEND at the same time\n"},
      {0x4, 24, FEN_EUNSUPPORTED, "Fatal: Twofish algorithm is not supported now\n"},
      {0x2 | 0x2000 | 0x4000, 32, FEN_EINVAL,
       "Fatal: cannot use FEN_BLOCK_CIPHER_ONLY_RECV and FEN_BLOCK_CIPHER_ONLY_SEND at the same time\n"},
  };
  int32_t contexts_taken = fen_array_get(fen_tcpcontext_pool())->taken;
  for (const Case& c : cases) {
    EXPECT_EQ(fen_tcpcontext_create(0, nullptr, 0, 1, 1024, 1024, 60, c.flags, c.key_len, 1, 0, 0), nullptr);
    EXPECT_EQ(fen_get_last_error(), c.code) << c.text;
    EXPECT_NE(LogText().find(c.text), std::string::npos) << c.text;
  }
  // A refused creation must return its context element, or repeated attempts would empty the pool.
  EXPECT_EQ(fen_array_get(fen_tcpcontext_pool())->taken, contexts_taken);
}

TEST_F(FenLoopback, BindFailureLogsItsTextAndLeavesNothingBehind) {
  tcpcontext* first = Server();
  uint16_t port = fen_tcpcontext_get_listen_port(first);
  int32_t contexts_taken = fen_array_get(fen_tcpcontext_pool())->taken;
  // The first server already listens on this port, so the bind fails after the context was taken.
  EXPECT_EQ(fen_tcpcontext_create(1, "127.0.0.1", port, 1, 1024, 1024, 60, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(fen_get_last_error(), FEN_EBIND);
  std::string expected = "Fatal:1207 bind() error. os_err:errno:'Address already in use' WSAGetLastError:10048 "
                         "addr:127.0.0.1 port:" + std::to_string(port) + "\n";
  // Compared as a whole, so it has to come before the next attempt adds its own text.
  EXPECT_EQ(LogText(), expected);
  // A null address means every interface and is logged as 0.0.0.0. It collides with the listener
  // on the loopback.
  EXPECT_EQ(fen_tcpcontext_create(1, nullptr, port, 1, 1024, 1024, 60, 0, 0, 0, 0, 0), nullptr);
  EXPECT_NE(LogText().find("addr:0.0.0.0 port:" + std::to_string(port) + "\n"), std::string::npos);
  EXPECT_EQ(fen_array_get(fen_tcpcontext_pool())->taken, contexts_taken);
}

// The allocator fails from the n-th call on.
struct FailFrom {
  static inline int calls = 0;
  static inline int first_failing = 0;
  static void* Allocate(size_t bytes) { return ++calls >= first_failing ? nullptr : std::malloc(bytes); }
};

TEST_F(FenLoopback, ContextWhosePoolsCannotBeMadeIsRefusedWith79) {
  int32_t contexts_taken = fen_array_get(fen_tcpcontext_pool())->taken;
  // Three blocks per pool: the state, rb, erb, wb and ewb pools in turn.
  for (int first_failing : {1, 4, 7, 10, 13}) {
    // The count never restarts by itself, so each case sets it back before the hook goes in.
    FailFrom::calls = 0;
    FailFrom::first_failing = first_failing;
    fen_set_alloc_hooks(FailFrom::Allocate, nullptr, nullptr);
    // The state buffer size of 4 asks for the state pool, the first one to fail. Starting at 1, 4,
    // 7, 10 or 13 stops at the first block of each of the five pools.
    EXPECT_EQ(fen_tcpcontext_create(1, "127.0.0.1", 0, 2, 1024, 1024, 60, 0, 0, 0, 0, 4), nullptr);
    // The normal allocator returns before any check, so the tests' later work is not affected.
    fen_set_alloc_hooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(fen_get_last_error(), FEN_EPOOL) << first_failing;
  }
  EXPECT_EQ(fen_array_get(fen_tcpcontext_pool())->taken, contexts_taken);
  EXPECT_NE(LogText().find("Fatal:1265 Memory shortage when creating tcpcontext state buffer\n"), std::string::npos);
  // After five failed attempts a server can still be made.
  EXPECT_NE(Server(), nullptr);
}

TEST(FenIpFilter, RulesAdmitMatchingAddressesOnly) {
  fen_ipv4_rule rules[1] = {{FEN_IPRULE_ACCEPT, 0, htonl(0x0A000000), htonl(0xFF000000)}};
  const unsigned char inside[4] = {10, 1, 2, 3};
  const unsigned char outside[4] = {192, 168, 0, 1};
  // 0 admits and 1 refuses. With an accepting rule present, an address that matches none is
  // refused; with no rules the same address is admitted.
  EXPECT_EQ(ipv4filter_check(rules, 1, inside, 4, "conn"), 0);
  EXPECT_EQ(ipv4filter_check(rules, 1, outside, 4, "conn"), 1);
  EXPECT_EQ(ipv4filter_check(rules, 0, outside, 4, "conn"), 0);
  // The bytes match, but a length of 16 is no IPv4 address and is refused.
  EXPECT_EQ(ipv4filter_check(rules, 1, inside, 16, "conn"), 1);
  // Without the accept flag the same match refuses the address.
  fen_ipv4_rule deny[1] = {{0, 0, htonl(0x0A000000), htonl(0xFF000000)}};
  EXPECT_EQ(ipv4filter_check(deny, 1, inside, 4, "conn"), 1);
}

TEST(FenSocketSets, HoldAtMost64SocketsAndEachOnce) {
  std::vector<int> ends;
  // The sets are shared by the whole process, so they are emptied before use and again at the end.
  fen_fdset_clear();
  for (int i = 0; i < 65; ++i) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ends.push_back(pair[0]);
    ends.push_back(pair[1]);
    fen_fdset_add_write(pair[0]);
    // The second add of the same socket must not take another place, or 32 sockets would fill the
    // set.
    fen_fdset_add_write(pair[0]);
  }
  int32_t reads = 0, writes = 0;
  // 65 sockets were offered and 64 are counted. A fresh socket pair is writable at once, so no
  // waiting time is needed.
  EXPECT_EQ(fen_select(0, &reads, &writes), 64);
  // No socket was added for reading, which is reported as -1 and not as 0.
  EXPECT_EQ(reads, -1);
  EXPECT_TRUE(fen_fdset_is_writable(ends[0]));
  // ends holds two entries per pair, so 128 is the first end of the 65th pair, the one that found
  // no room.
  EXPECT_FALSE(fen_fdset_is_writable(ends[128]));
  fen_fdset_clear();
  // With both sets empty there is nothing to wait for, and the answer is -1.
  EXPECT_EQ(fen_select(0, &reads, &writes), -1);
  EXPECT_EQ(reads, -1);
  for (int fd : ends) close(fd);
}

}  // namespace
