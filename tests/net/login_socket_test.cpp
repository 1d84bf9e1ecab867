// The login conversation of CAllFilesCheckerSocket over CFenSocket: against the Python peer on
// 127.0.0.1 for the wire, and directly for the reply parser and the close codes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "net/all_files_checker_socket.h"
#include "peers/peer_process.h"

namespace {

using testpeers::PeerProcess;

std::string Hex(const BYTE* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

std::string HexOf(const std::string& bytes) { return Hex(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()); }

class TestLoginSocket : public CAllFilesCheckerSocket {
 public:
  struct Event {
    int kind;
    int messageId;
    int code;
    std::string bytes;
    std::string text;
    DWORD numbers[4];
  };

  void OnEvent(int kind, int messageId, int reserved, int code, void* data) override {
    EXPECT_EQ(reserved, 0);
    Event event{kind, messageId, code, {}, {}, {}};
    if (kind == eventReply) {
      auto* reply = static_cast<CVersionNotifyObj*>(data);
      event.bytes.assign(reinterpret_cast<const char*>(reply->GetBytes()), static_cast<size_t>(reply->GetBytesSize()));
      event.text = reply->m_strText.GetString();
      event.numbers[0] = reply->m_dwFirst;
      event.numbers[1] = reply->m_dwSecond;
      event.numbers[2] = reply->m_dwThird;
      event.numbers[3] = reply->m_dwFourth;
    }
    events.push_back(event);
  }
  int GetSendBufferSize() override { return sendBufferSize; }

  std::vector<int> Kinds() const {
    std::vector<int> kinds;
    for (const Event& e : events) kinds.push_back(e.kind);
    return kinds;
  }
  conn_t Connection() const { return m_pProtocol->connection; }
  tcpcontext* Context() const { return m_pProtocol->context; }

  std::vector<Event> events;
  int sendBufferSize = 32768;
};

class LoginSocket : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(socket_.Start()); }
  void TearDown() override { socket_.Close(); }

  std::function<void()> Pump() {
    return [this] {
      socket_.Poll(1);
      usleep(200);
    };
  }
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) Pump()();
    return done();
  }
  void ConnectTo(uint16_t port) {
    ASSERT_EQ(socket_.Connect("127.0.0.1", port), 0);
    ASSERT_TRUE(PumpUntil([this] { return !socket_.events.empty(); }));
    ASSERT_EQ(socket_.events[0].kind, CAllFilesCheckerSocket::eventConnected);
    EXPECT_TRUE(socket_.IsConnectedState());
  }

  TestLoginSocket socket_;
};

// A reply 36 payload: id, numbers, result, two bytes, then the byte and text fields as given
// (each with its length header already in front).
std::string Reply(uint32_t result, const std::string& byteField, const std::string& textField) {
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  return std::string(1, '\x24') + u32(1) + u32(2) + u32(result) + "\x03\x04" + byteField + textField;
}

std::string Short(const std::string& bytes) { return std::string(1, static_cast<char>(bytes.size())) + bytes; }
std::string Long5(const std::string& bytes) {
  auto n = static_cast<uint32_t>(bytes.size());
  return std::string{'\xFD', static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         bytes;
}
std::string Long9(uint32_t high, const std::string& bytes) {
  auto n = static_cast<uint32_t>(bytes.size());
  std::string header{'\xFE', static_cast<char>(high >> 24), static_cast<char>(high >> 16), static_cast<char>(high >> 8),
                     static_cast<char>(high), static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8), static_cast<char>(n)};
  return header + bytes;
}
std::string Framed(const std::string& payload) {
  return HexOf(std::string{static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size())} + payload);
}

uint16_t ClosedPort() {
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t size = sizeof sa;
  getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &size);
  close(sock);
  return ntohs(sa.sin_port);
}

const std::string kUrlField = "3>http://127.0.0.1:18080/fi.bin";
constexpr DWORD kReasonSixCloseCode = 4 + 3 * 65536;

TEST_F(LoginSocket, RequestTravelsExactlyAndReplyArrivesAsEvent4) {
  PeerProcess peer("framed_peer.py", {"--raw", "--once", "--reply-raw", Framed(Reply(1, Short(kUrlField), Short("")))});
  ConnectTo(peer.Port());
  ASSERT_TRUE(socket_.RequestFile(2000203, 30001, 0));
  std::string wire;
  while (wire.size() < 30) {
    auto chunk = peer.WaitFor("RAW ", Pump());
    ASSERT_TRUE(chunk);
    wire += *chunk;
  }
  EXPECT_EQ(wire, "000d" "17" "00000001" "001e854b" "00007531");
  ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() == 2; }));
  const auto& reply = socket_.events[1];
  EXPECT_EQ(reply.kind, CAllFilesCheckerSocket::eventReply);
  EXPECT_EQ(reply.messageId, 36);
  EXPECT_EQ(reply.code, 1);
  EXPECT_EQ(reply.bytes, kUrlField);
  EXPECT_EQ(reply.text, "");
  EXPECT_EQ(reply.numbers[0], 1u);
  EXPECT_EQ(reply.numbers[3], 4u);
}

TEST_F(LoginSocket, MalformedReplyOnTheWireEndsTheConnectionWithReasonSix) {
  PeerProcess peer("framed_peer.py",
                   {"--once", "--reply-raw", Framed(Reply(1, Long5(std::string(8193, 'b')), Short("")))});
  ConnectTo(peer.Port());
  ASSERT_TRUE(socket_.RequestFile(2000203, 30001, 0));
  ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() == 2; }));
  EXPECT_EQ(socket_.Kinds(), (std::vector<int>{0, 2}));
  EXPECT_EQ(static_cast<DWORD>(socket_.events[1].code), kReasonSixCloseCode);
  EXPECT_EQ(socket_.GetState(), CFenSocket::stateClosed);
}

TEST_F(LoginSocket, ReplyParserAcceptsOrRefusesEachField) {
  struct Case {
    const char* name;
    std::string record;
    LONG result;
    size_t bytes;
    std::string text;
  } cases[] = {
      {"byte field of 8192", Reply(7, Long5(std::string(8192, 'x')), Short("")), 0, 8192, ""},
      {"byte field of 8193", Reply(7, Long5(std::string(8193, 'x')), Short("")), -2, 0, ""},
      {"text of 256", Reply(7, Short(""), Long5(std::string(256, 't'))), 0, 0, std::string(256, 't')},
      {"text of 257", Reply(7, Short(""), Long5(std::string(257, 't'))), -2, 0, ""},
      {"9-byte header", Reply(7, Long9(0, "ab"), Short("c")), 0, 2, "c"},
      {"9-byte header with a high word", Reply(7, Long9(1, "ab"), Short("c")), -26, 0, ""},
      {"header 255", Reply(7, "\xFF", Short("")), -26, 0, ""},
      {"header past the end", Reply(7, std::string("\xFD\x00\x00", 3), ""), -46, 0, ""},
      {"bytes past the end", Reply(7, "\x05" "ab", ""), -46, 0, ""},
      {"cut after the fourth number", Reply(7, "", ""), -46, 0, ""},
      {"text up to its first zero", Reply(7, Short(""), Short(std::string("abc\0def", 7))), 0, 0, "abc"},
      {"only the id", "\x24", -2, 0, ""},
      {"wrong first byte", std::string("\x23") + Reply(7, Short(""), Short("")).substr(1), -1, 0, ""},
  };
  for (const Case& c : cases) {
    socket_.events.clear();
    LONG result = socket_.OnMessage(reinterpret_cast<const BYTE*>(c.record.data()), static_cast<int>(c.record.size()));
    EXPECT_EQ(result, c.result) << c.name;
    if (c.result == 0) {
      ASSERT_EQ(socket_.events.size(), 1u) << c.name;
      EXPECT_EQ(socket_.events[0].code, 7) << c.name;
      EXPECT_EQ(socket_.events[0].bytes.size(), c.bytes) << c.name;
      EXPECT_EQ(socket_.events[0].text, c.text) << c.name;
    } else {
      EXPECT_TRUE(socket_.events.empty()) << c.name;
    }
  }
}

TEST_F(LoginSocket, CloseCallbackMapsEveryLibraryReasonToItsCloseCode) {
  PeerProcess peer("framed_peer.py", {"--once"});
  ConnectTo(peer.Port());
  conn_t c = socket_.Connection();
  const std::vector<DWORD> expected = {0xFFFFFFFF, 1, 2, 0, 3, 4 + (1 << 16), 4 + (2 << 16), 4 + (3 << 16),
                                       4 + (4 << 16), 4 + (5 << 16), 4 + (6 << 16), 0xFFFFFFFF};
  socket_.events.clear();
  for (int reason = -1; reason <= 10; ++reason) CFenSocket::OnCloseCallback(c.rec, c.serial, reason);
  ASSERT_EQ(socket_.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(socket_.events[i].kind, CAllFilesCheckerSocket::eventClosed);
    EXPECT_EQ(static_cast<DWORD>(socket_.events[i].code), expected[i]) << "reason " << static_cast<int>(i) - 1;
  }
  EXPECT_EQ(MakeCloseCode(4, 3), 196612u);
}

TEST_F(LoginSocket, SendIsAllOrNothing) {
  socket_.sendBufferSize = 14;
  PeerProcess peer("framed_peer.py", {"--once"});
  ConnectTo(peer.Port());
  EXPECT_FALSE(socket_.RequestFile(2000203, 30001, 0));
  EXPECT_TRUE(socket_.IsSendDone());
  EXPECT_EQ(fen_buf_len(&socket_.Connection().rec->wb), 0);
  BYTE twelve[12] = {};
  EXPECT_TRUE(socket_.Send(twelve, 12));
  EXPECT_EQ(fen_buf_len(&socket_.Connection().rec->wb), 14);
}

TEST_F(LoginSocket, RequestOf63ItemsIsSentAnd64AreRefused) {
  PeerProcess peer("framed_peer.py", {"--once"});
  ConnectTo(peer.Port());
  CArray<DWORD, DWORD> items;
  for (DWORD i = 0; i < 64; ++i) items.Add(i);
  EXPECT_FALSE(socket_.SendFileRequest(2000203, items, 0));
  EXPECT_EQ(fen_buf_len(&socket_.Connection().rec->wb), 0);
  items.RemoveAt(63);
  EXPECT_TRUE(socket_.SendFileRequest(2000203, items, 1));
  auto received = peer.WaitFor("RECV ", Pump());
  ASSERT_TRUE(received);
  EXPECT_EQ(received->size(), 2u * 509);
  EXPECT_EQ(received->substr(0, 10), "1a0000003f");
  CArray<DWORD, DWORD> none;
  EXPECT_FALSE(socket_.SendFileRequest(2000203, none, 0));
}

TEST_F(LoginSocket, RefusedPortGivesEvent1WithMinusOneAndNothingElse) {
  uint16_t port = ClosedPort();
  int result = socket_.Connect("127.0.0.1", port);
  if (result == 0) {
    ASSERT_TRUE(PumpUntil([this] { return !socket_.events.empty(); }));
  }
  for (int i = 0; i < 20; ++i) Pump()();
  EXPECT_EQ(socket_.Kinds(), (std::vector<int>{CAllFilesCheckerSocket::eventConnectFailed}));
  EXPECT_EQ(socket_.events[0].code, -1);
  EXPECT_FALSE(socket_.IsConnected());
}

TEST_F(LoginSocket, SecondConnectReusesTheContext) {
  PeerProcess peer("framed_peer.py", {});
  uint16_t port = peer.Port();
  ConnectTo(port);
  tcpcontext* first = socket_.Context();
  socket_.Disconnect();
  ASSERT_TRUE(PumpUntil([this] { return socket_.events.size() == 2; }));
  EXPECT_EQ(socket_.events[1].kind, CAllFilesCheckerSocket::eventClosed);
  EXPECT_EQ(socket_.events[1].code, 0);
  socket_.events.clear();
  ConnectTo(port);
  EXPECT_EQ(socket_.Context(), first);
}

TEST_F(LoginSocket, ModesAboveThreeAreRefusedAndPollDoesNothingWhileStopped) {
  TestLoginSocket other;
  EXPECT_FALSE(other.Initialize(4, 0));
  EXPECT_FALSE(other.Initialize(0, 4));
  EXPECT_FALSE(other.Disconnect());
  EXPECT_FALSE(other.Send("x", 1));
  EXPECT_EQ(other.Connect("127.0.0.1", 1), -1);
  EXPECT_TRUE(other.events.empty());

  uint32_t beats = fen_heartbeat_count();
  socket_.Poll(0);
  EXPECT_EQ(fen_heartbeat_count(), beats);
  CFenSocket::StopLibrary();
  EXPECT_FALSE(CFenSocket::IsLibraryStarted());
  socket_.Poll(3);
  EXPECT_FALSE(CFenSocket::Heartbeat());
  EXPECT_EQ(fen_heartbeat_count(), beats);
}

}  // namespace
