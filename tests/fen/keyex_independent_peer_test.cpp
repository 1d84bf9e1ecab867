// The library against an independent peer in Python (python3-cryptography), written from the wire
// format alone: the key exchange and enciphered records both ways, with the peer as server and as
// client, for Blowfish and Rijndael.
#include <string>
#include <vector>

#include "loopback.h"
#include "peers/peer_process.h"

namespace {

using fentest::Accepted;
using fentest::CloseLog;
using fentest::Received;
using testpeers::PeerProcess;

// Both tests run one exchange per row of the settings, with the library in this process and the
// peer in a child process that reports its key and the payloads it received as text lines. One
// thread drives the library, so each wait for a peer line is handed a pump that runs
// fen_heartbeat, and the other waits go through PumpUntil. With the peer as server it has to run
// before the client can connect to its port; with the peer as client the library must listen
// first, because its port goes on the peer's command line. In a row, cipher and flags have to
// select the same cipher on the two sides.
struct Setting {
  const char* cipher;
  uint32_t flags;
  int32_t key_len;
};

const Setting kSettings[] = {
    {"blowfish", 0x1, 16},
    {"blowfish", 0x1, 56},
    {"rijndael", 0x2, 16},
    {"rijndael", 0x2, 24},
};

std::string Name(const Setting& s) { return std::string(s.cipher) + "/" + std::to_string(s.key_len); }

class KeyexIndependentPeer : public fentest::FenLoopback {
 protected:
  static std::function<void()> Pump() {
    return [] { fen_heartbeat(); };
  }
};

TEST_F(KeyexIndependentPeer, FenClientCompletesWithThePeerAsServer) {
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(Name(s));
    // The list is static and SetUp empties it only once per test, while the counts of 1 and 3
    // below hold for a single round.
    Received::records.clear();
    PeerProcess peer("fen_cipher_peer.py",
                     {"--cipher", s.cipher, "--key-length", std::to_string(s.key_len), "--echo", "--send", "cafe"});
    tcpcontext* client = Track(fen_tcpcontext_create(0, nullptr, 0, 1, 8192, 8192, 60, s.flags, s.key_len, 1, 0, 0));
    ASSERT_NE(client, nullptr);
    fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, Received::Record);
    fen_tcpcontext_set_conn_parse_count(client, 4);
    fen_tcpcontext_set_conn_closewatcher(client, CloseLog::Watch);
    conn_t conn = fen_tcpcontext_connect(client, "127.0.0.1", peer.Port());

    auto key = peer.WaitFor("KEY ", Pump());
    ASSERT_TRUE(key);
    ASSERT_TRUE(PumpUntil([&] { return fen_conn_writable(conn.rec, conn.serial) > 0; }));
    // The peer's key is compared with the first key_len bytes only, as the array is longer than
    // the key.
    EXPECT_EQ(*key, fentest::Hex(conn.rec->send_key, static_cast<size_t>(s.key_len)));
    ASSERT_TRUE(PumpUntil([] { return Received::records.size() == 1; }));
    EXPECT_EQ(Received::records[0], "cafe");

    const std::string big(5000, 'q');
    // The result counts the two-byte length prefix too: 1 + 2 = 3 here and 5000 + 2 = 5002 below.
    ASSERT_EQ(fen_send_bin16(conn.rec, conn.serial, "A", 1), 3);
    ASSERT_EQ(fen_send_bin16(conn.rec, conn.serial, big.data(), 5000), 5002);
    EXPECT_EQ(peer.WaitFor("RECV ", Pump()), "41");
    EXPECT_EQ(peer.WaitFor("RECV ", Pump()),
              fentest::Hex(reinterpret_cast<const unsigned char*>(big.data()), big.size()));
    // The peer's own "cafe" comes first, then the echoes of the two records; 5000 bytes make 10000
    // hexadecimal digits.
    ASSERT_TRUE(PumpUntil([] { return Received::records.size() == 3; }));
    EXPECT_EQ(Received::records[1], "41");
    EXPECT_EQ(Received::records[2].size(), 10000u);
    EXPECT_TRUE(CloseLog::reasons.empty());

    fen_tcpcontext_cleanup(client);
    Untrack(client);
  }
}

TEST_F(KeyexIndependentPeer, PeerAsClientCompletesWithTheFenServer) {
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(Name(s));
    Accepted::handles.clear();
    tcpcontext* server =
        Track(fen_tcpcontext_create(1, "127.0.0.1", 0, 2, 8192, 8192, 60, s.flags, s.key_len, 0, 0, 0));
    ASSERT_NE(server, nullptr);
    fen_tcpcontext_set_conn_parser(server, fen_parser_bin16, fentest::EchoBin16);
    fen_tcpcontext_set_conn_parse_count(server, 4);
    server->acceptwatcher = Accepted::Watch;
    // The payloads are given as hexadecimal, so 6000 digits are 3000 bytes of 0x55. The peer
    // leaves after the second echo, which is what lets conns_in_use fall to zero below.
    PeerProcess peer("fen_cipher_peer.py",
                     {"--cipher", s.cipher, "--key-length", std::to_string(s.key_len), "--connect",
                      std::to_string(fen_tcpcontext_get_listen_port(server)), "--send", "00", "--send",
                      std::string(6000, '5'), "--close-after-records", "2"});
    auto key = peer.WaitFor("KEY ", Pump());
    ASSERT_TRUE(key);
    // The accept callback comes only after the exchange, so recv_key holds the agreed key once a
    // handle is listed.
    ASSERT_TRUE(PumpUntil([] { return Accepted::handles.size() == 1; }));
    EXPECT_EQ(*key, fentest::Hex(Accepted::handles[0].rec->recv_key, static_cast<size_t>(s.key_len)));
    EXPECT_EQ(peer.WaitFor("RECV ", Pump()), "00");
    EXPECT_EQ(peer.WaitFor("RECV ", Pump()), std::string(6000, '5'));
    ASSERT_TRUE(PumpUntil([&] { return server->conns_in_use == 0; }));

    fen_tcpcontext_cleanup(server);
    Untrack(server);
  }
}

}  // namespace
