// The library against the Python test peer on 127.0.0.1: exact bytes on the wire, records split
// across reads or packed into one, both length framings, hostile headers, and the probe program.
#include <cstdio>
#include <string>

#include "loopback.h"
#include "peers/peer_process.h"

namespace {

using fentest::CloseLog;
using fentest::FenLoopback;
using fentest::Received;
using testpeers::PeerProcess;

// Checks the library against a separate process at the other end of a real socket, so framing is
// judged by bytes that the library did not also read back itself. The library runs on the test's
// own thread and moves only when its heartbeat is called, which is why waiting for a line from the
// peer takes a pumping function. Records and close reasons arrive through static callbacks and are
// compared as hex text and codes. The probe program is tested from outside, through a shell, by
// its output and exit status.
class FenPeer : public FenLoopback {
 protected:
  // WaitFor is given this function so that the connection keeps sending and receiving while the
  // test waits. Without it the bytes it waits for could stay in the library's buffers.
  std::function<void()> Pump() {
    return [] { fen_heartbeat(); };
  }
};

TEST_F(FenPeer, TheInstallersRequestTravelsExactly) {
  PeerProcess peer("framed_peer.py", {"--raw", "--once"});
  conn_t c = ConnectedTo(RecordingClient(), peer.Port());
  // 6 + 7 = 13 bytes, so the two-byte header is 000d and the send answers 15.
  const auto request = fentest::Bytes("170000000100" "1e854b00007531");
  ASSERT_EQ(fen_send_bin16(c.rec, c.serial, request.data(), static_cast<int32_t>(request.size())), 15);
  std::string wire;
  // TCP may deliver the request in several pieces, each reported on its own RAW line. They are
  // joined until 30 hex digits, 15 bytes, are there.
  while (wire.size() < 30) {
    auto chunk = peer.WaitFor("RAW ", Pump());
    ASSERT_TRUE(chunk);
    wire += *chunk;
  }
  EXPECT_EQ(wire, "000d1700000001001e854b00007531");
  // RECV lines carry the record without its length header, RAW lines everything that arrived.
  EXPECT_EQ(peer.WaitFor("RECV ", Pump()), "1700000001001e854b00007531");
}

TEST_F(FenPeer, RecordsSplitAcrossReadsAndPackedIntoOneReadAreParsed) {
  // The first record is cut after its header and again after two of its five bytes, with pauses to
  // keep the pieces apart. The last piece packs three records: 46, 4748 and an empty one whose
  // header is 0000.
  PeerProcess peer("framed_peer.py",
                   {"--once", "--pause-ms", "100", "--send", "0005", "--send", "4142", "--send", "434445",
                    "--send", "00014600024748" "0000"});
  tcpcontext* client = RecordingClient();
  // Allows ten records per pass, so the packed ones can be handed over together.
  fen_tcpcontext_set_conn_parse_count(client, 10);
  ConnectedTo(client, peer.Port());
  ASSERT_TRUE(PumpUntil([] { return Received::records.size() == 4; }));
  // A record of length zero still reaches the callback, as an empty string.
  EXPECT_EQ(Received::records, (std::vector<std::string>{"4142434445", "46", "4748", ""}));
}

TEST_F(FenPeer, FourByteFramingRoundTripsThroughAnEchoPeer) {
  PeerProcess peer("framed_peer.py", {"--length-bytes", "4", "--echo", "--once"});
  tcpcontext* client = RecordingClient();
  // The client's parser has to match the peer's four-byte headers and is set before the connection
  // is made.
  fen_tcpcontext_set_conn_parser(client, fen_parser_bin32, Received::Record);
  conn_t c = ConnectedTo(client, peer.Port());
  std::string big(3000, 'q');
  // The answer counts the header: 3000 + 4, and just 4 for the empty record below.
  EXPECT_EQ(fen_send_bin32(c.rec, c.serial, big.data(), 3000), 3004);
  EXPECT_EQ(fen_send_bin32(c.rec, c.serial, "", 0), 4);
  ASSERT_TRUE(PumpUntil([] { return Received::records.size() == 2; }));
  // Received keeps records as hex, two characters for each byte.
  EXPECT_EQ(Received::records[0].size(), 6000u);
  EXPECT_EQ(Received::records[1], "");
}

TEST_F(FenPeer, Bin32LengthAboveTheLimitEndsTheConnectionWithReasonSix) {
  // The same length is refused by fen_send_bin32 with FEN_ETOOLONG. Here the header alone must end
  // the connection, as a single body byte follows it.
  PeerProcess peer("framed_peer.py", {"--once", "--send", "40000001" "00"});
  tcpcontext* client = RecordingClient();
  fen_tcpcontext_set_conn_parser(client, fen_parser_bin32, Received::Record);
  // The header may arrive in the very pass that completes the connect: no waiting for "writable".
  conn_t c = fen_tcpcontext_connect(client, "127.0.0.1", peer.Port());
  ASSERT_TRUE(PumpUntil([&] { return !fen_conn_is_valid(c.rec, c.serial); }));
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_PARSER}));
  EXPECT_TRUE(Received::records.empty());
}

TEST_F(FenPeer, Bin16RecordLongerThanTheBufferWaitsUntilTheTimeOut) {
  PeerProcess peer("framed_peer.py", {"--once", "--send", "ffff" + std::string(400, 'a')});
  // Buffers of 64 bytes and a time-out of 10 seconds: a record announced as 65,535 bytes can never
  // be complete in them.
  tcpcontext* client = Track(fen_tcpcontext_create(0, nullptr, 0, 1, 64, 64, 10, 0, 0, 1, 0, 0));
  fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, Received::Record);
  fen_tcpcontext_set_conn_closewatcher(client, CloseLog::Watch);
  conn_t c = ConnectedTo(client, peer.Port());
  // From here on no more input can be taken in, so the parser keeps waiting for the rest.
  ASSERT_TRUE(PumpUntil([&] { return fen_buf_space(&c.rec->erb) == 0; }));
  fentest::FenTest::Beat(3);
  EXPECT_TRUE(Received::records.empty());
  EXPECT_TRUE(fen_conn_is_valid(c.rec, c.serial));
  // One second past the time-out. With the clock refreshed by hand, two beats are enough to mark
  // the connection closed and then release it.
  fentest::VirtualClock::seconds += 11;
  fen_update_time();
  fentest::FenTest::Beat(2);
  EXPECT_FALSE(fen_conn_is_valid(c.rec, c.serial));
  // The reason is the drained one, not the parser's: an unfinished record is no protocol error,
  // and nothing was left to send.
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_DRAINED}));
}

TEST_F(FenPeer, ServerContextEchoesToAPythonClient) {
  tcpcontext* server = EchoServer();
  // The roles are swapped: the peer connects to the library's listening port and sends the records
  // 41 and 4243, which must come back before it closes.
  PeerProcess peer("framed_peer.py", {"--connect", std::to_string(fen_tcpcontext_get_listen_port(server)), "--send",
                                      "000141" "00024243", "--close-after-records", "2"});
  EXPECT_EQ(peer.WaitFor("RECV ", Pump()), "41");
  EXPECT_EQ(peer.WaitFor("RECV ", Pump()), "4243");
}

// Runs a shell command line and gives its standard output and exit status.
std::pair<std::string, int> RunShell(const std::string& command) {
  // Only standard output is captured, so callers redirect standard error when they expect messages
  // there.
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  // Output is read to its end before the wait, so a child with much to print cannot block on a
  // full pipe.
  int status = pclose(pipe);
  // A child ended by a signal has no exit status and gives -1.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

const std::string kProbe = std::string(STARTER_BINARY_DIR) + "/tools/fenprobe/fenprobe";

TEST(FenProbe, ConnectSendsHexLinesAndPrintsTheEchoes) {
  PeerProcess peer("framed_peer.py", {"--echo", "--once"});
  // Spaces inside a hex line are dropped, and an empty line is an empty record that is echoed as
  // an empty line. The probe ends after three echoes.
  auto [out, status] = RunShell("printf '17 00 00\\n\\nabcd\\n' | " + kProbe + " connect 127.0.0.1 " +
                           std::to_string(peer.Port()) + " --records 3");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "170000\n\nabcd\n");
}

TEST(FenProbe, RefusedConnectAndBadInputHaveTheirStatuses) {
  // Relies on nothing listening on port 1 of the loopback.
  auto [out, status] = RunShell(kProbe + " connect 127.0.0.1 1 2>/dev/null </dev/null");
  EXPECT_EQ(status, 2);
  PeerProcess peer("framed_peer.py", {"--echo", "--once"});
  // The connection is good here and the input is not: zz is no hex, which gives 64, the same
  // status as a call without arguments.
  auto [out2, status2] =
      RunShell("echo zz | " + kProbe + " connect 127.0.0.1 " + std::to_string(peer.Port()) + " 2>/dev/null");
  EXPECT_EQ(status2, 64);
  EXPECT_EQ(RunShell(kProbe + " 2>/dev/null").second, 64);
}

// A peer that takes the records and never answers is an inactivity close, not a clean one; a line
// that no record can carry (65,535 bytes or more with the probe's 65,536-byte send buffer) ends
// at once instead of being offered again for ever. Each has its own status.
TEST(FenProbe, ASilentPeerAndALineThatCanNeverBeSentHaveTheirStatuses) {
  {
    PeerProcess silent("framed_peer.py", {"--once"});
    auto [out, status] = RunShell("echo 41 | " + kProbe + " connect 127.0.0.1 " + std::to_string(silent.Port()) +
                                  " --records 1 --timeout 1 2>/dev/null");
    EXPECT_EQ(status, 3);
    EXPECT_EQ(out, "");
    // The record did arrive, so status 3 comes from the missing answer and not from a failed send.
    EXPECT_EQ(silent.WaitFor("RECV "), "41");
  }
  testsupport::TempDir input("probe-input");
  // A record needs two more bytes for its header: 65,535 + 2 is 65,537, one above the send buffer.
  // From 65,536 on, the length does not even fit in the header.
  for (size_t bytes : {65535u, 65536u, 100000u}) {
    SCOPED_TRACE(bytes);
    PeerProcess peer("framed_peer.py", {"--echo", "--once"});
    const auto line = input.path() / "line.hex";
    // Good lines stand before and after the oversized one, to show where sending stops.
    testsupport::WriteFile(line, "41\n" + std::string(bytes * 2, 'a') + "\n42\n");
    auto [out, status] = RunShell(kProbe + " connect 127.0.0.1 " + std::to_string(peer.Port()) +
                                  " --records 2 2>/dev/null <" + line.string());
    EXPECT_EQ(status, 65);
    EXPECT_EQ(out.find("42"), std::string::npos) << "nothing after the line is sent";
  }
  // The largest record that fits still travels, here to a listening probe (which prints nothing
  // per record, so no pipe of its output fills up meanwhile).
  FILE* listener = popen((kProbe + " listen 0 --once").c_str(), "r");
  // Port 0 lets the system choose, so the port must be read from the probe's first line before
  // anyone can connect.
  char first[64] = {};
  ASSERT_NE(fgets(first, sizeof first, listener), nullptr);
  int port = 0;
  ASSERT_EQ(std::sscanf(first, "listening on %d", &port), 1);
  const auto line = input.path() / "largest.hex";
  // 65,534 + 2 fills the 65,536-byte buffer exactly.
  testsupport::WriteFile(line, std::string(65534 * 2, 'b') + "\n");
  auto [out, status] = RunShell(kProbe + " connect 127.0.0.1 " + std::to_string(port) + " --records 1 <" +
                                line.string());
  EXPECT_EQ(status, 0);
  // Two digits for each byte and the newline, 131,069 characters.
  EXPECT_EQ(out.size(), 65534u * 2 + 1);
  // pclose waits for the listener, which ends by itself after its one connection because of
  // --once.
  EXPECT_EQ(WEXITSTATUS(pclose(listener)), 0);
}

TEST(FenProbe, ListenEchoesToAPeer) {
  FILE* probe = popen((kProbe + " listen 0 --once").c_str(), "r");
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, probe), nullptr);
  int port = 0;
  ASSERT_EQ(std::sscanf(line, "listening on %d", &port), 1);
  {
    // The block ends the peer before pclose waits for the probe below.
    PeerProcess peer("framed_peer.py",
                     {"--connect", std::to_string(port), "--send", "0003616263", "--close-after-records", "1"});
    EXPECT_EQ(peer.WaitFor("RECV "), "616263");
  }
  EXPECT_EQ(WEXITSTATUS(pclose(probe)), 0);
}

}  // namespace
