// The client side of the key exchange against an independent server written here on OpenSSL: the
// opening, a reply in the server's own group (whole or in pieces), the keys, records both ways,
// the cut generator field, hostile replies and too little room for the answer.
#include <string>
#include <vector>

#include "keyex_raw_peer.h"
#include "loopback.h"

namespace {

using ciphertest::Cipher;
using fentest::CloseLog;
using fentest::Received;
using keyextest::Bytes;
using keyextest::DhParty;
using keyextest::Join;
using keyextest::kPeerGenerator;
using keyextest::kPeerModulus;
using keyextest::RawSocket;
using keyextest::Reply;
using keyextest::Text;
using keyextest::U32;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Puts a two-byte length, high byte first, before the payload: "ping" becomes 00 04 70 69 6e 67. A
// payload over 65535 bytes would not fit that length.
Bytes Bin16(const std::string& payload) {
  Bytes record = {static_cast<unsigned char>(payload.size() >> 8), static_cast<unsigned char>(payload.size())};
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

// The library is only the client here; the server is a raw socket that the tests drive byte by
// byte. Both run in one thread, so each wait on the raw side has to keep the library's heartbeats
// going.
class KeyexClient : public fentest::FenLoopback {
 protected:
  void SetUp() override {
    FenLoopback::SetUp();
    fen_log_set_level(1);
    listener_ = RawSocket::Listen(&port_);
    ASSERT_TRUE(listener_.IsOpen());
  }

  // Handed to the raw socket's waiting calls. Without these beats the client would never send what
  // the socket waits for.
  static keyextest::Pump Pump() {
    return [] { fen_heartbeat(); };
  }

  // Connects a client of a fresh context with these settings (the previous one cleaned up) and
  // accepts it on the raw side.
  conn_t Start(uint32_t flags, int32_t key_len, int32_t send_buffer = 4096) {
    // Untracked as well as cleaned up, or the fixture's teardown would clean up the same context
    // again.
    if (client_ != nullptr) {
      fen_tcpcontext_cleanup(client_);
      Untrack(client_);
    }
    tcpcontext* client = client_ =
        Track(fen_tcpcontext_create(0, nullptr, 0, 1, 4096, send_buffer, 60, flags, key_len, 1, 0, 0));
    // The ASSERT macros need a function returning void, so a failure is recorded here and the null
    // case is left by hand.
    EXPECT_NE(client, nullptr);
    if (client == nullptr) return conn_t{nullptr, 0};
    fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, Received::Record);
    fen_tcpcontext_set_conn_closewatcher(client, CloseLog::Watch);
    conn_t conn = fen_tcpcontext_connect(client, "127.0.0.1", port_);
    EXPECT_TRUE(fen_conn_is_valid(conn.rec, conn.serial));
    // Replaces the raw socket of an earlier Start, so raw_ belongs to the newest connection.
    raw_ = listener_.Accept(Pump());
    EXPECT_TRUE(raw_.IsOpen());
    return conn;
  }

  // Reads the client's answer: its public value text.
  std::string ReadAnswer() {
    // The answer is a four-byte length followed by that many characters. A short read of the
    // length gives an empty string, and the bytes of the opening must have been read before this.
    Bytes length = raw_.Receive(4, Pump());
    if (length.size() != 4) return "";
    Bytes text = raw_.Receive(keyextest::U32At(length, 0), Pump());
    return std::string(text.begin(), text.end());
  }

  // The reasons are looked at only once the record is no longer valid, so a late call of the
  // closewatcher is caught too. They add up over a whole test: one told close makes each later
  // check fail.
  bool EndedWithoutTelling(conn_t conn) {
    return PumpUntil([&] { return !fen_conn_is_valid(conn.rec, conn.serial); }) && CloseLog::reasons.empty();
  }

  tcpcontext* client_ = nullptr;
  RawSocket listener_;
  RawSocket raw_;
  uint16_t port_ = 0;
};

TEST_F(KeyexClient, OpensWithTheVersionAndItsKeyLength) {
  conn_t conn = Start(0x1, 4);
  EXPECT_EQ(conn.rec->keyex_state, FEN_KEYEX_UNDER_WAY);
  EXPECT_EQ(raw_.Receive(8, Pump()), Join({U32(0), U32(4)}));
  // A second Start ends the first exchange half-way and opens a new one with the other flag.
  conn = Start(0x2, 24);
  EXPECT_EQ(raw_.Receive(8, Pump()), Join({U32(0), U32(24)}));
  EXPECT_TRUE(fen_conn_is_valid(conn.rec, conn.serial));
}

TEST_F(KeyexClient, CompletesWithAnIndependentServerInItsOwnGroup) {
  struct Case {
    // Flag 0x1 goes with Blowfish and 0x2 with Rijndael. Each is run with the reply whole and in
    // pieces, with key lengths from 4 to 32 bytes.
    uint32_t flags;
    int32_t key_len;
    Cipher cipher;
    bool in_pieces;
  } cases[] = {
      {0x1, 16, Cipher::kBlowfish, false},
      {0x1, 4, Cipher::kBlowfish, true},
      {0x2, 16, Cipher::kRijndael, true},
      {0x2, 32, Cipher::kRijndael, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + "/" + std::to_string(c.key_len));
    // The records are static and the loop waits for exactly one, so those of the previous case
    // have to go.
    Received::records.clear();
    conn_t conn = Start(c.flags, c.key_len);
    // Takes the opening off the stream, so that ReadAnswer starts at the answer's length.
    ASSERT_EQ(raw_.Receive(8, Pump()).size(), 8u);
    DhParty server(kPeerGenerator, kPeerModulus);
    const Bytes reply = Reply(0, kPeerGenerator, kPeerModulus, server.Public());
    if (c.in_pieces) {
      for (unsigned char byte : reply) {
        // One byte at a time with beats between, so the client meets the reply cut at many points,
        // inside lengths as well as texts, and has to wait for the rest.
        raw_.Send(Bytes{byte});
        Beat(2);
        if (conn.rec->keyex_state == FEN_KEYEX_DONE) break;
      }
    } else {
      raw_.Send(reply);
    }
    const std::string answer = ReadAnswer();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(conn.rec->keyex_state, FEN_KEYEX_DONE);
    EXPECT_EQ(std::string(conn.rec->keyex.generator), kPeerGenerator);
    EXPECT_EQ(std::string(conn.rec->keyex.modulus), kPeerModulus);
    EXPECT_EQ(std::string(conn.rec->keyex.own_public), answer);
    // Adding 0 writes the number out afresh, so this compares the form of the text and not just
    // its value.
    EXPECT_EQ(answer, DhParty::ModulusPlus(answer, 0)) << "upper-case whole bytes";

    // The server derives the secret from the client's public value alone, so equal keys show that
    // both sides computed the same exchange. One key serves both directions.
    const Bytes key = DhParty::KeyOf(server.Secret(answer), c.key_len);
    EXPECT_EQ(Bytes(conn.rec->send_key, conn.rec->send_key + c.key_len), key);
    EXPECT_EQ(Bytes(conn.rec->recv_key, conn.rec->recv_key + c.key_len), key);

    raw_.Send(ciphertest::SealRecord(c.cipher, key, c.key_len, Bin16("ping")));
    ASSERT_TRUE(PumpUntil([] { return Received::records.size() == 1; }));
    EXPECT_EQ(Received::records[0], "70696e67");
    // Six is the two length bytes plus the four of "pong".
    ASSERT_EQ(fen_send_bin16(conn.rec, conn.serial, "pong", 4), 6);
    // Eight bytes come before the encrypted part, and the six-byte record fills one cipher block:
    // 16 bytes in all with Blowfish, 24 with Rijndael.
    Bytes sent = raw_.Receive(8 + (c.cipher == Cipher::kBlowfish ? 8 : 16), Pump());
    auto plain = ciphertest::OpenRecords(c.cipher, key, c.key_len, &sent);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, Bin16("pong"));
  }
  EXPECT_NE(LogText().find("Note:10332 key exchange: encryption negotiation is done on fd "), std::string::npos);
  EXPECT_TRUE(CloseLog::reasons.empty()) << "each context was cleaned up without telling";
}

TEST_F(KeyexClient, LongGeneratorIsCutInItsFieldButComputedWhole) {
  // 62 characters with the value 5, one short of the length 63 that is refused as having no room.
  const std::string generator = std::string(61, '0') + "5";
  conn_t conn = Start(0x1, 16);
  raw_.Receive(8, Pump());
  DhParty server(kPeerGenerator, kPeerModulus);
  raw_.Send(Reply(0, generator, kPeerModulus, server.Public()));
  const std::string answer = ReadAnswer();
  // The field keeps fifteen characters, all zeros here. Computing from that cut text would use the
  // generator 0, and the keys compared below could not agree.
  EXPECT_EQ(std::string(conn.rec->keyex.generator), generator.substr(0, 15));
  EXPECT_EQ(Bytes(conn.rec->send_key, conn.rec->send_key + 16), DhParty::KeyOf(server.Secret(answer), 16));
}

TEST_F(KeyexClient, HostileRepliesEndTheConnectionWithTheirCodes) {
  const std::string& p = kPeerModulus;
  // A valid public value, so that in the rows that use it unchanged something else must cause the
  // refusal.
  const std::string y = DhParty(kPeerGenerator, p).Public();
  // Sixteen bytes are fewer than the lengths 63, 512 and 1023 announce, so the client has to
  // refuse on the length itself instead of waiting for the text. 0xFFFFFFFF is the negative
  // length, -1 as a signed number.
  const Bytes filler(16, 0);
  struct Case {
    const char* what;
    Bytes reply;
    int32_t code;
  } cases[] = {
      {"version refused", Reply(3, kPeerGenerator, p, y), FEN_EKEYEX_REFUSED},
      {"key length refused", Reply(4, kPeerGenerator, p, y), FEN_EKEYEX_REFUSED},
      {"generator length 63, before its text", Join({U32(0), U32(63), filler}), FEN_ENOROOM},
      {"generator length negative", Join({U32(0), U32(0xFFFFFFFF), filler}), FEN_ENOROOM},
      {"modulus length 1023", Join({U32(0), Text("5"), U32(1023), filler}), FEN_ENOROOM},
      {"modulus longer than its field", Join({U32(0), Text("5"), U32(512), filler}), FEN_ENOROOM},
      {"public length negative", Join({U32(0), Text("5"), Text(p), U32(0xFFFFFFFF)}), FEN_ENOROOM},
      {"public longer than its field", Join({U32(0), Text("5"), Text(p), U32(512)}), FEN_ENOROOM},
      {"empty generator", Reply(0, "", p, y), FEN_EKEYEX_REFUSED},
      {"generator 1", Reply(0, "1", p, y), FEN_EKEYEX_REFUSED},
      {"generator 0", Reply(0, "00", p, y), FEN_EKEYEX_REFUSED},
      {"generator not hexadecimal", Reply(0, "zz", p, y), FEN_EKEYEX_REFUSED},
      {"empty modulus", Reply(0, "5", "", y), FEN_EKEYEX_REFUSED},
      {"modulus 0", Reply(0, "5", "0", y), FEN_EKEYEX_REFUSED},
      {"modulus 3", Reply(0, "3", "3", "2"), FEN_EKEYEX_REFUSED},
      {"modulus not hexadecimal", Reply(0, "5", "xyz" + p, y), FEN_EKEYEX_REFUSED},
      {"signed modulus", Reply(0, "5", "-" + p, y), FEN_EKEYEX_REFUSED},
      {"empty public value", Reply(0, "5", p, ""), FEN_EKEYEX_REFUSED},
      {"public value 0", Reply(0, "5", p, "0"), FEN_EKEYEX_REFUSED},
      {"public value 1", Reply(0, "5", p, "1"), FEN_EKEYEX_REFUSED},
      {"public value p - 1", Reply(0, "5", p, DhParty::ModulusPlus(p, -1)), FEN_EKEYEX_REFUSED},
      {"public value p", Reply(0, "5", p, p), FEN_EKEYEX_REFUSED},
      {"public value not hexadecimal", Reply(0, "5", p, y + "g"), FEN_EKEYEX_REFUSED},
  };
  size_t ended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conn_t conn = Start(0x1, 16);
    // Read while the connection is alive, because the log line is checked after its record has
    // been released.
    const int32_t fd = conn.rec->sock;
    raw_.Receive(8, Pump());
    raw_.Send(c.reply);
    EXPECT_TRUE(EndedWithoutTelling(conn));
    EXPECT_TRUE(raw_.WaitForClose(Pump()));
    const std::string log = LogText();
    // All cases log into the same folder, so the count must grow by exactly one each time. A
    // descriptor can be reused, so the text match below could also hit an earlier case's line; the
    // count shows that this case added its own.
    EXPECT_EQ(Count(log, "encryption negotiation error on fd"), ++ended);
    EXPECT_NE(log.find("encryption negotiation error on fd " + std::to_string(fd) +
                       " error code:" + std::to_string(c.code) + "\n"),
              std::string::npos);
  }
  EXPECT_TRUE(Received::records.empty());
}

TEST_F(KeyexClient, TooLittleRoomForTheAnswerIsRefused) {
  // The reply is a valid one; what differs is the send buffer, 200 bytes instead of 4096, which
  // has to hold the answer's length and public value text.
  conn_t conn = Start(0x1, 16, 200);
  raw_.Receive(8, Pump());
  DhParty server(kPeerGenerator, kPeerModulus);
  raw_.Send(Reply(0, kPeerGenerator, kPeerModulus, server.Public()));
  EXPECT_TRUE(EndedWithoutTelling(conn));
  EXPECT_NE(LogText().find(" error code:-18\n"), std::string::npos);
}

TEST_F(KeyexClient, ServerLeavingDuringTheExchangeIsNotTold) {
  conn_t conn = Start(0x2, 16);
  raw_.Receive(8, Pump());
  // Assigning an empty socket drops the accepted one, which the client sees as the server leaving.
  raw_ = RawSocket();
  EXPECT_TRUE(EndedWithoutTelling(conn));
  // A lost peer ends the exchange quietly, whereas a bad reply logs an error.
  EXPECT_EQ(LogText().find("encryption negotiation error"), std::string::npos);
}

}  // namespace
