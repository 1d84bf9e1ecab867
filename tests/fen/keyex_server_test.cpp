// The server side of the key exchange against an independent client written here on OpenSSL: the
// reply on the wire, the keys, the first record right behind the answer, the refusal statuses,
// hostile answers, too little room, and the accept callbacks that come only after the exchange.
#include <cstring>
#include <string>
#include <vector>

#include "fen/lib/keyex.h"
#include "fen/lib/keyex_group.h"
#include "keyex_raw_peer.h"
#include "loopback.h"

namespace {

using ciphertest::Cipher;
using fentest::Accepted;
using fentest::CloseLog;
using keyextest::Bytes;
using keyextest::DhParty;
using keyextest::RawSocket;
using keyextest::Text;
using keyextest::U32;

// Drives a listening library context from a raw socket in the same thread, so the waits for the
// server run fen_heartbeat to let it answer. A test calls MakeServer and ConnectRaw, sends a
// version and a key length, takes the reply apart with ReadReply and answers with a public value,
// good or bad. The outcome is read from the context's conns_in_use, the static lists filled by the
// callbacks, and the log. The last test needs none of this and calls the step functions directly.
struct ParsedReply {
  // Differs from the statuses the tests expect (0, 3 and 4), so a reply that never arrived cannot
  // pass for one of them.
  uint32_t status = 0xFFFFFFFF;
  std::string generator;
  std::string modulus;
  std::string server_public;
};

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A bin16 record is a two-byte big-endian length and the payload: "hello" becomes 00 05 and five
// letters, and a length of 300 would be 01 2c. The payload may have at most 65535 bytes.
Bytes Bin16(const std::string& payload) {
  Bytes record = {static_cast<unsigned char>(payload.size() >> 8), static_cast<unsigned char>(payload.size())};
  record.insert(record.end(), payload.begin(), payload.end());
  return record;
}

class KeyexServer : public fentest::FenLoopback {
 protected:
  void SetUp() override {
    FenLoopback::SetUp();
    fen_log_set_level(1);
  }

  // Listens on a port the system picks, which ConnectRaw reads back. The callbacks are set before
  // any client can connect, and the small send_buffer of one test makes the reply fail.
  tcpcontext* MakeServer(uint32_t flags = 0x1, int32_t key_len = 16, int32_t send_buffer = 4096) {
    server_ = Track(fen_tcpcontext_create(1, "127.0.0.1", 0, 4, 4096, send_buffer, 60, flags, key_len, 0, 0, 0));
    if (server_ != nullptr) {
      fen_tcpcontext_set_conn_parser(server_, fen_parser_bin16, fentest::EchoBin16);
      fen_tcpcontext_set_conn_closewatcher(server_, CloseLog::Watch);
      server_->acceptwatcher = Accepted::Watch;
    }
    return server_;
  }

  static keyextest::Pump Pump() {
    return [] { fen_heartbeat(); };
  }

  // The kernel accepts the connection before the library does, so the count is awaited. It is
  // compared with exactly 1, hence an earlier connection must be gone before the next call.
  RawSocket ConnectRaw() {
    RawSocket raw = RawSocket::Connect(fen_tcpcontext_get_listen_port(server_));
    EXPECT_TRUE(raw.IsOpen());
    EXPECT_TRUE(PumpUntil([&] { return server_->conns_in_use == 1; }));
    return raw;
  }

  // The first 8 bytes are the status and the generator's length; after that each text is read by
  // its own length. A missing head returns the reply with its initial status.
  static ParsedReply ReadReply(RawSocket& raw) {
    ParsedReply reply;
    Bytes head = raw.Receive(8, Pump());
    if (head.size() != 8) return reply;
    reply.status = keyextest::U32At(head, 0);
    reply.generator = AsText(raw.Receive(keyextest::U32At(head, 4), Pump()));
    reply.modulus = AsText(raw.Receive(keyextest::U32At(raw.Receive(4, Pump()), 0), Pump()));
    reply.server_public = AsText(raw.Receive(keyextest::U32At(raw.Receive(4, Pump()), 0), Pump()));
    return reply;
  }

  // The one connection of the server context, or null.
  fen_conn* ServerConnection() const {
    // The pool is shared by the contexts of the process, so the connection is found by its
    // context.
    for (auto* rec = static_cast<fen_conn*>(fen_array_first(fen_conn_pool())); rec != nullptr;
         rec = static_cast<fen_conn*>(fen_array_next(fen_conn_pool(), rec))) {
      if (rec->ctx == server_) return rec;
    }
    return nullptr;
  }

  // Waits until the server released its connection; true when it did and told nobody.
  bool EndedWithoutTelling(RawSocket& raw) {
    // The callback lists are looked at last, after the release and the closed stream, so that a
    // call made during the release would still be noticed.
    return PumpUntil([&] { return server_->conns_in_use == 0; }) && raw.WaitForClose(Pump()) &&
           CloseLog::reasons.empty() && Accepted::handles.empty();
  }

  tcpcontext* server_ = nullptr;
};

TEST_F(KeyexServer, CompletesWithAnIndependentClientAndTakesTheRecordBehindTheAnswer) {
  MakeServer(0x1, 16);
  RawSocket raw = ConnectRaw();
  raw.Send(keyextest::Join({U32(0), U32(16)}));
  ParsedReply reply = ReadReply(raw);
  EXPECT_EQ(reply.status, 0u);
  EXPECT_EQ(reply.generator, FEN_KEYEX_SERVER_GENERATOR);
  EXPECT_EQ(reply.modulus, FEN_KEYEX_SERVER_MODULUS);
  // The round trip through a big number gives back the same text only if it was upper-case, with
  // an even number of digits and no superfluous zero bytes in front.
  EXPECT_EQ(reply.server_public, DhParty::ModulusPlus(reply.server_public, 0)) << "upper-case whole bytes";
  fen_conn* rec = ServerConnection();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->keyex_state, FEN_KEYEX_UNDER_WAY);
  // The private exponent has to exist by now, because the public value in the reply was computed
  // from it.
  EXPECT_EQ(std::strlen(rec->keyex.private_exponent), 40u);
  EXPECT_TRUE(Accepted::handles.empty());

  DhParty client(reply.generator, reply.modulus);
  const Bytes key = DhParty::KeyOf(client.Secret(reply.server_public), 16);
  // Answer and enciphered record go out in one send, so the server may read them together. It must
  // end the answer at its announced length and treat the bytes after it as the first record.
  raw.Send(
      keyextest::Join({Text(client.Public()), ciphertest::SealRecord(Cipher::kBlowfish, key, 16, Bin16("hello"))}));
  ASSERT_TRUE(PumpUntil([] { return Accepted::handles.size() == 1; }));
  EXPECT_EQ(rec->keyex_state, FEN_KEYEX_DONE);
  EXPECT_EQ(Bytes(rec->send_key, rec->send_key + 16), key);
  EXPECT_EQ(Bytes(rec->recv_key, rec->recv_key + 16), key);
  EXPECT_EQ(Bytes(rec->send_key + 16, rec->send_key + FEN_KEYEX_KEY_SIZE), Bytes(FEN_KEYEX_KEY_SIZE - 16, 0));
  EXPECT_NE(LogText().find("Note:10331 key exchange: encryption negotiation is done on fd "), std::string::npos);

  // The echoed record has 2 + 5 = 7 plain bytes and is expected to fill 16 on the wire, as much as
  // two Blowfish blocks.
  Bytes echoed = raw.Receive(16, Pump());
  auto plain = ciphertest::OpenRecords(Cipher::kBlowfish, key, 16, &echoed);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, Bin16("hello"));
}

TEST_F(KeyexServer, ReplyStatusTellsWhatItRefusedAndTheWholeReplyIsSent) {
  // The last row is wrong in both fields and gets status 3, so the version is judged before the
  // key length. The log shows the version as a signed number, 0xFFFFFFFF as -1.
  struct Case {
    uint32_t version;
    uint32_t key_len;
    uint32_t status;
    const char* log;
  } cases[] = {
      {1, 16, 3, "Note:10333 key exchange: bad encryption version 1\n"},
      {0, 8, 4, "Note:10334 key exchange: bad secret key length: 8\n"},
      {0xFFFFFFFF, 8, 3, "Note:10333 key exchange: bad encryption version -1\n"},
  };
  MakeServer(0x1, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    RawSocket raw = ConnectRaw();
    raw.Send(keyextest::Join({U32(c.version), U32(c.key_len)}));
    ParsedReply reply = ReadReply(raw);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.modulus, FEN_KEYEX_SERVER_MODULUS);
    EXPECT_FALSE(reply.server_public.empty());
    EXPECT_NE(LogText().find(c.log), std::string::npos);
    // Closes the client's end, and the wait below lets the count return to zero, which the next
    // ConnectRaw relies on.
    raw = RawSocket();
    EXPECT_TRUE(PumpUntil([&] { return server_->conns_in_use == 0; }));
  }
  EXPECT_TRUE(CloseLog::reasons.empty());
  EXPECT_TRUE(Accepted::handles.empty());
}

TEST_F(KeyexServer, HostileAnswersEndTheExchangeAsRefused) {
  const std::string p = FEN_KEYEX_SERVER_MODULUS;
  // Rows without a log text expect only the general error lines. The values 0, 1 and p - 1 are
  // refused because their powers are known in advance (0, 1, and 1 or p - 1), so the secret would
  // be too; p and above lie outside the group. The last rows are texts a lenient reader would
  // take: BN_hex2bn reads "-5" as a negative number and stops in "12G4" after 12.
  struct Case {
    const char* what;
    Bytes answer;
    const char* log;
  } cases[] = {
      {"negative length", U32(0xFFFFFFFF), "Note:10330 key exchange: bad client public key length: -1\n"},
      {"length beyond the range", keyextest::Join({U32(1023), Bytes(1023, 'A')}),
       "Note:10330 key exchange: bad client public key length: 1023\n"},
      {"longer than the field", keyextest::Join({U32(512), Bytes(512, '7')}),
       "Note:10330 key exchange: bad client public key length: 512\n"},
      {"empty", U32(0), nullptr},
      {"zero", Text("0"), nullptr},
      {"one", Text("01"), nullptr},
      {"p - 1", Text(DhParty::ModulusPlus(p, -1)), nullptr},
      {"p", Text(p), nullptr},
      {"p + 2", Text(DhParty::ModulusPlus(p, 2)), nullptr},
      {"not hexadecimal", Text("12G4"), nullptr},
      {"signed", Text("-5"), nullptr},
      {"with a blank", Text(" 5"), nullptr},
  };
  MakeServer(0x2, 16);
  size_t ended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawSocket raw = ConnectRaw();
    raw.Send(keyextest::Join({U32(0), U32(16)}));
    ASSERT_EQ(ReadReply(raw).status, 0u);
    raw.Send(c.answer);
    EXPECT_TRUE(EndedWithoutTelling(raw));
    const std::string log = LogText();
    // The log keeps growing over the rounds, so the count must rise by exactly one per connection:
    // neither a missing nor a doubled line passes.
    EXPECT_EQ(Count(log, "encryption negotiation error on fd"), ++ended);
    EXPECT_EQ(Count(log, " error code:-19\n"), ended);
    if (c.log != nullptr) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }
}

TEST_F(KeyexServer, AnswerLengthIsJudgedOnceTheAnnouncedBytesHaveArrived) {
  MakeServer(0x1, 16);
  RawSocket raw = ConnectRaw();
  raw.Send(keyextest::Join({U32(0), U32(16)}));
  ASSERT_EQ(ReadReply(raw).status, 0u);
  // 23 of the announced 1023 bytes are held back, so the server has seen the bad length but not
  // the whole answer.
  raw.Send(keyextest::Join({U32(1023), Bytes(1000, 'A')}));
  // Without these heartbeats the two checks below would pass merely because the server had not yet
  // looked at the bytes.
  Beat(50);
  EXPECT_EQ(server_->conns_in_use, 1);
  EXPECT_EQ(LogText().find("Note:10330"), std::string::npos);
  raw.Send(Bytes(23, 'A'));
  EXPECT_TRUE(EndedWithoutTelling(raw));
  EXPECT_NE(LogText().find("Note:10330 key exchange: bad client public key length: 1023\n"), std::string::npos);
}

TEST_F(KeyexServer, TooLittleRoomForTheReplyIsRefused) {
  // In a 1024-bit group the modulus and the public value take up to 256 digits each, and the
  // status and three lengths another 16 bytes: 528 without the generator, more than the 512 given
  // here.
  MakeServer(0x1, 16, 512);
  RawSocket raw = ConnectRaw();
  raw.Send(keyextest::Join({U32(0), U32(16)}));
  EXPECT_TRUE(EndedWithoutTelling(raw));
  EXPECT_NE(LogText().find(" error code:-18\n"), std::string::npos);
}

// The state is static because the callback is a plain function without a context argument of its
// own. A negative answer refuses the connection.
struct Hiwater {
  static inline std::vector<int32_t> counts;
  static inline int32_t answer = 0;
  static int32_t Watch(fen_conn*, uint32_t, int32_t in_use) {
    counts.push_back(in_use);
    return answer;
  }
};

int32_t RefuseAccept(fen_conn*, uint32_t) { return -5; }

TEST_F(KeyexServer, AcceptCallbacksComeAfterTheExchangeAndMayRefuseIt) {
  // With a mark of 1 the only connection already reaches it, and then the high-water callback is
  // called instead of the accept callback: its count is {1} and nothing is accepted. The mark of
  // 999999999 is out of reach, so those rows see only the accept callback.
  struct Case {
    const char* what;
    fen_acceptwatcher acceptwatcher;
    int32_t hiwater;
    int32_t hiwater_answer;
    bool stays;
    size_t accepted;
    std::vector<int32_t> hiwater_counts;
  } cases[] = {
      {"accepted", Accepted::Watch, 999999999, 0, true, 1, {}},
      {"refused", RefuseAccept, 999999999, 0, false, 0, {}},
      {"at the high-water mark", Accepted::Watch, 1, 0, true, 0, {1}},
      {"refused at the high-water mark", Accepted::Watch, 1, -7, false, 0, {1}},
  };
  MakeServer(0x1, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Accepted::handles.clear();
    Hiwater::counts.clear();
    Hiwater::answer = c.hiwater_answer;
    // One server serves all rows; its callbacks are exchanged while no connection is open.
    server_->acceptwatcher = c.acceptwatcher;
    server_->hiwater_acceptwatcher = Hiwater::Watch;
    server_->hiwater = c.hiwater;
    RawSocket raw = ConnectRaw();
    raw.Send(keyextest::Join({U32(0), U32(16)}));
    ParsedReply reply = ReadReply(raw);
    // The reply has been sent but the client has not answered, so no callback may have run yet.
    EXPECT_TRUE(Hiwater::counts.empty());
    DhParty client(reply.generator, reply.modulus);
    raw.Send(Text(client.Public()));
    // A refused connection may leave the pool before its finished state is seen, so its absence
    // ends the wait as well.
    ASSERT_TRUE(PumpUntil([&] {
      fen_conn* rec = ServerConnection();
      return rec == nullptr || rec->keyex_state == FEN_KEYEX_DONE;
    }));
    Beat(5);
    EXPECT_EQ(server_->conns_in_use, c.stays ? 1 : 0);
    EXPECT_EQ(Accepted::handles.size(), c.accepted);
    EXPECT_EQ(Hiwater::counts, c.hiwater_counts);
    if (!c.stays) {
      EXPECT_TRUE(raw.WaitForClose(Pump()));
      // The log carries the refusing callback's own value: -7 in the last row, and -5 from
      // RefuseAccept, whose row has a high-water answer of 0.
      EXPECT_NE(LogText().find(" error code:" + std::to_string(c.hiwater_answer < 0 ? c.hiwater_answer : -5) + "\n"),
                std::string::npos);
    }
    raw = RawSocket();
    EXPECT_TRUE(PumpUntil([&] { return server_->conns_in_use == 0; }));
  }
  // The connections that stayed ended when the peer left, the exchange finished.
  EXPECT_EQ(CloseLog::reasons, (std::vector<int32_t>{FEN_CLOSE_EOF_OR_IO_ERROR, FEN_CLOSE_EOF_OR_IO_ERROR}));
}

// The connection has no context, so the steps have to refuse on the state alone, both before the
// start and after the end of an exchange.
TEST(KeyexSteps, StepOutOfTurnIsABadState) {
  auto rec = std::make_unique<fen_conn>();
  rec->keyex_state = FEN_KEYEX_NOT_STARTED;
  EXPECT_EQ(keyex_client_step(rec.get()), FEN_ESTATE);
  rec->keyex_state = FEN_KEYEX_DONE;
  EXPECT_EQ(keyex_client_step(rec.get()), FEN_ESTATE);
  // Cleared so that the error found below can only come from the server step, not from the client
  // steps before it.
  fen_set_last_error(0);
  EXPECT_EQ(keyex_server_step(rec.get()), FEN_ESTATE);
  EXPECT_EQ(fen_get_last_error(), FEN_ESTATE);
}

}  // namespace
