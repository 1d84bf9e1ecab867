// A fen client and a fen server with cipher flags on 127.0.0.1: the coders each flag set chooses,
// the key exchange, records both ways, the direction flags, and a refused key length.
#include <cstring>
#include <string>
#include <vector>

#include "fen/lib/coders.h"
#include "loopback.h"

namespace {

using fentest::Accepted;
using fentest::CloseLog;
using fentest::FenLoopback;
using fentest::Received;

// The key-exchange state of each connection at the moment its acceptwatcher was called.
struct AcceptedAfterExchange {
  // Static, so it outlives a single test. SetUp clears it, and so does each case of a test that
  // loops.
  static inline std::vector<int32_t> states;
  // Notes the state first and then forwards to Accepted::Watch, whose result is returned, so the
  // handle still ends up in Accepted::handles.
  static int32_t Watch(fen_conn* rec, uint32_t serial) {
    states.push_back(rec->keyex_state);
    return Accepted::Watch(rec, serial);
  }
};

class CipherLoopback : public FenLoopback {
 protected:
  void SetUp() override {
    FenLoopback::SetUp();
    AcceptedAfterExchange::states.clear();
  }

  // Listens on port 0, which lets the system pick a free port; tests read it back with
  // fen_tcpcontext_get_listen_port. A failed create skips the setters and returns null, so callers
  // assert on the result.
  tcpcontext* CipherServer(uint32_t flags, int32_t key_len) {
    tcpcontext* server = Track(fen_tcpcontext_create(1, "127.0.0.1", 0, 4, 8192, 8192, 60, flags, key_len, 0, 0, 0));
    if (server != nullptr) {
      fen_tcpcontext_set_conn_parser(server, fen_parser_bin16, fentest::EchoBin16);
      fen_tcpcontext_set_conn_parse_count(server, 4);
      fen_tcpcontext_set_conn_closewatcher(server, CloseLog::Watch);
      // Set directly on the context. Only the server gets one, so each recorded state belongs to
      // an accepted connection.
      server->acceptwatcher = AcceptedAfterExchange::Watch;
    }
    return server;
  }
  // Parses the same bin16 records as the server but stores them instead of echoing, so
  // Received::records holds what came back after a full round trip.
  tcpcontext* CipherClient(uint32_t flags, int32_t key_len) {
    tcpcontext* client = Track(fen_tcpcontext_create(0, nullptr, 0, 4, 8192, 8192, 60, flags, key_len, 1, 0, 0));
    if (client != nullptr) {
      fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, Received::Record);
      fen_tcpcontext_set_conn_parse_count(client, 4);
      fen_tcpcontext_set_conn_closewatcher(client, CloseLog::Watch);
    }
    return client;
  }
};

// Bit 0x1 chooses Blowfish and 0x2 Rijndael, and with both set (0x3) Blowfish wins. 0x2000 leaves
// the encoder plain and 0x4000 the decoder. Without a cipher bit the key length is not checked: 99
// and -5 both create a context.
TEST_F(CipherLoopback, FlagsChooseTheCoders) {
  struct Case {
    uint32_t flags;
    int32_t key_len;
    fen_conn_op decoder;
    fen_conn_op encoder;
  } cases[] = {
      {0x1, 16, fen_decoder_blowfish, fen_encoder_blowfish},
      {0x5, 4, fen_decoder_blowfish, fen_encoder_blowfish},
      {0x2, 16, fen_decoder_rijndael, fen_encoder_rijndael},
      {0x6, 32, fen_decoder_rijndael, fen_encoder_rijndael},
      {0x3, 8, fen_decoder_blowfish, fen_encoder_blowfish},
      {0x1 | 0x2000, 56, fen_decoder_blowfish, fen_encoder_none},
      {0x2 | 0x4000, 24, fen_decoder_none, fen_encoder_rijndael},
      {0x2000, 0, fen_decoder_none, fen_encoder_none},
      {0x4000, 99, fen_decoder_none, fen_encoder_none},
      {0, -5, fen_decoder_none, fen_encoder_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    tcpcontext* ctx = fen_tcpcontext_create(0, nullptr, 0, 1, 1024, 1024, 60, c.flags, c.key_len, 1, 0, 0);
    ASSERT_NE(ctx, nullptr) << fen_get_last_error();
    EXPECT_EQ(ctx->decoder, c.decoder);
    EXPECT_EQ(ctx->encoder, c.encoder);
    // These contexts are not passed to Track, so each is cleaned up here.
    fen_tcpcontext_cleanup(ctx);
  }
}

TEST_F(CipherLoopback, ClientAndServerExchangeKeysAndRecordsBothWays) {
  struct Side {
    uint32_t flags;
    int32_t key_len;
  };
  // The direction flags must mirror each other. With 0x4000 on the client its decoder is plain, so
  // the server needs 0x2000 to keep its encoder plain; then only the client enciphers. The last
  // case has no cipher at all and still goes through the key exchange.
  struct Case {
    Side client;
    Side server;
    bool client_enciphers;
    bool server_enciphers;
  } cases[] = {
      {{0x1, 16}, {0x1, 16}, true, true},
      {{0x1, 4}, {0x1, 4}, true, true},
      {{0x1, 56}, {0x5, 56}, true, true},
      {{0x2, 16}, {0x2, 16}, true, true},
      {{0x2, 32}, {0x6, 32}, true, true},
      {{0x1 | 0x4000, 16}, {0x1 | 0x2000, 16}, true, false},
      {{0x2 | 0x2000, 24}, {0x2 | 0x4000, 24}, false, true},
      {{0x2000, 16}, {0x2000, 16}, false, false},
  };
  const std::vector<std::string> payloads = {"41", std::string(32, 'a'), std::string(2000, 'b'),
                                             std::string(7000, 'c')};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.client.flags) + "/" + std::to_string(c.client.key_len));
    // SetUp runs once for the whole loop, so records left by the previous case would spoil the
    // size checks below.
    Received::records.clear();
    Accepted::handles.clear();
    AcceptedAfterExchange::states.clear();
    tcpcontext* server = CipherServer(c.server.flags, c.server.key_len);
    tcpcontext* client = CipherClient(c.client.flags, c.client.key_len);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    conn_t conn = fen_tcpcontext_connect(client, "127.0.0.1", fen_tcpcontext_get_listen_port(server));
    ASSERT_TRUE(fen_conn_is_valid(conn.rec, conn.serial));
    // Checked before any pumping, while the exchange cannot have finished: the handle is already
    // valid, but a write is refused and there is no writable room.
    EXPECT_EQ(conn_write(conn.rec, conn.serial, "x", 1), FEN_EKEYEX_PENDING);
    EXPECT_EQ(fen_conn_writable(conn.rec, conn.serial), 0);
    // Waits for both ends, since the client can become writable before the server has called its
    // acceptwatcher, and handles[0] is read next.
    ASSERT_TRUE(
        PumpUntil([&] { return fen_conn_writable(conn.rec, conn.serial) > 0 && Accepted::handles.size() == 1; }));
    // One entry, already done: the acceptwatcher runs once per connection and not before the keys
    // are agreed.
    EXPECT_EQ(AcceptedAfterExchange::states, std::vector<int32_t>{FEN_KEYEX_DONE});
    fen_conn* peer = Accepted::handles[0].rec;
    EXPECT_EQ(conn.rec->keyex_state, FEN_KEYEX_DONE);
    // Both ends hold the same key, and the third comparison shows that one key serves both
    // directions.
    EXPECT_EQ(std::memcmp(conn.rec->send_key, peer->send_key, FEN_KEYEX_KEY_SIZE), 0);
    EXPECT_EQ(std::memcmp(conn.rec->recv_key, peer->recv_key, FEN_KEYEX_KEY_SIZE), 0);
    EXPECT_EQ(std::memcmp(conn.rec->send_key, conn.rec->recv_key, FEN_KEYEX_KEY_SIZE), 0);

    std::vector<std::string> expected;
    for (const std::string& payload : payloads) {
      ASSERT_GT(fen_send_bin16(conn.rec, conn.serial, payload.data(), static_cast<int32_t>(payload.size())), 0);
      expected.push_back(fentest::Hex(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()));
      // Waiting for each echo before the next send keeps the records in order and lets the size
      // alone tell that the echo has arrived.
      ASSERT_TRUE(PumpUntil([&] { return Received::records.size() == expected.size(); }));
    }
    EXPECT_EQ(Received::records, expected);
    // A ready flag is set when a cipher state is built, so it stays 0 for a plain direction even
    // after traffic. The client's encoder pairs with the peer's decoder, and the other way round.
    EXPECT_EQ(conn.rec->encoder_ready, c.client_enciphers ? 1u : 0u);
    EXPECT_EQ(peer->decoder_ready, c.client_enciphers ? 1u : 0u);
    EXPECT_EQ(peer->encoder_ready, c.server_enciphers ? 1u : 0u);
    EXPECT_EQ(conn.rec->decoder_ready, c.server_enciphers ? 1u : 0u);
    EXPECT_TRUE(CloseLog::reasons.empty());

    fen_tcpcontext_cleanup(client);
    fen_tcpcontext_cleanup(server);
    // Both contexts are already cleaned up, so the fixture must not keep their pointers.
    Untrack(client);
    Untrack(server);
  }
}

TEST_F(CipherLoopback, DifferentKeyLengthsEndTheClientsConnectionWithoutTelling) {
  fen_log_set_level(1);
  tcpcontext* server = CipherServer(0x2, 32);
  tcpcontext* client = CipherClient(0x2, 16);
  conn_t conn = fen_tcpcontext_connect(client, "127.0.0.1", fen_tcpcontext_get_listen_port(server));
  // Read now, because the connection is gone by the time the log is checked for this descriptor.
  const int32_t fd = conn.rec->sock;
  // Both ends must let go: the client's handle turns stale and the server's count of connections
  // returns to zero.
  ASSERT_TRUE(PumpUntil([&] { return !fen_conn_is_valid(conn.rec, conn.serial) && server->conns_in_use == 0; }));
  const std::string log = LogText();
  // The length named is the client's own 16, not the server's 32.
  EXPECT_NE(log.find("Note:10334 key exchange: bad secret key length: 16\n"), std::string::npos);
  EXPECT_NE(log.find("encryption negotiation error on fd " + std::to_string(fd) + " error code:-19\n"),
            std::string::npos)
      << log;
  // Neither watcher hears of it: the connection never counted as accepted, and its end shows only
  // in the log.
  EXPECT_TRUE(CloseLog::reasons.empty());
  EXPECT_TRUE(Accepted::handles.empty());
}

}  // namespace
