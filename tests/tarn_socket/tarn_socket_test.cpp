// CTarnSocket over the Tarn library on loopback: close codes, sends before and after the
// connection is ready, connect failures, the one-context rule and the object's lifetime.
#include "tarn/socket/tarn_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarn/lib/tarn_internal.h"

namespace {

// Tests CTarnSocket against raw loopback listeners and, for the cipher, against a Tarn server
// context in the same process. TestSocket turns the settings into plain fields and records its
// callbacks, and the fixture owns the sockets, the listener and the accepted peer. A test
// connects, accepts the peer, and then polls until the expected event is recorded; callbacks run
// inside those polls. Library time is the virtual g_now, so time-outs and once-per-second work
// happen only when a test moves it. The last part is a table of lifetime cases, in which sockets
// are closed, deleted or used across a library stop.
int64_t StartOfTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) + 1000000;
}

int64_t g_now = StartOfTime();
int64_t VirtualNow() { return g_now; }

// Set the fields before Connect(), as the tests do. The getters hand them to the base class, and
// the other overrides keep what was reported, in order.
class TestSocket : public CTarnSocket {
 public:
  std::string host = "127.0.0.1";
  WORD port = 0;
  // Zero connects in the clear; the cipher tests set it to 1.
  DWORD cipher = 0;
  int key_length = 16;
  int send_buffer = 4096;
  LONG receive_result = 0;
  // Runs inside OnReceive after the record is kept; its result replaces receive_result.
  std::function<LONG(TestSocket&)> on_receive;
  int connecting = 0;
  std::vector<int> connect_events;
  std::vector<DWORD> closes;
  std::vector<std::string> records;

  // An empty host stands for a missing one and is reported as null.
  LPCSTR GetHost() override { return host.empty() ? nullptr : host.c_str(); }
  WORD GetPort() override { return port; }
  DWORD GetCipherFlags() override { return cipher; }
  int GetKeyLength() override { return key_length; }
  int GetSendBufferSize() override { return send_buffer; }
  void OnConnecting() override { ++connecting; }
  void OnConnectEvent(int code) override { connect_events.push_back(code); }
  LONG OnReceive(const BYTE* data, int length) override {
    // The bytes are copied before on_receive runs. No member is read after it returns, because one
    // case deletes the object inside it.
    records.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return on_receive ? on_receive(*this) : receive_result;
  }
  void OnClose(DWORD code) override {
    // The code is kept first and the base class still does its own handling, so a test can check
    // both the code and the state that follows.
    closes.push_back(code);
    CTarnSocket::OnClose(code);
  }
  // Reads the protocol record without a check, so Initialize() must have succeeded before Handle()
  // or Context() is used.
  tarn_handle Handle() const { return m_pProtocol->connection; }
  tarn_context* Context() const { return m_pProtocol->context; }
};

// Port zero lets the kernel choose, and *port receives the choice. The backlog lets a client's
// connect complete before Accept() is called.
int Listen(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 8);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

int Accept(int listener) {
  pollfd p{listener, POLLIN, 0};
  // Waits up to two seconds of real time and gives -1 if nobody connects.
  if (poll(&p, 1, 2000) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string ReadAvailable(int fd, size_t count, int timeout_ms = 2000) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) != 1) continue;
    char chunk[4096];
    // Asks for a whole chunk and not just the missing bytes, so the result can be longer than
    // count. Comparing it for equality therefore also catches surplus bytes that have already
    // arrived. The library is not run here, so what is awaited must already be with the kernel.
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return out;
}

// Bounded by a number of passes and not by time. The condition is tested once more at the end, so
// a change made by the last Poll() still counts.
template <typename F>
bool PollUntil(CTarnSocket& socket, F condition, int passes = 50) {
  for (int i = 0; i < passes && !condition(); ++i) socket.Poll(1);
  return condition();
}

class TarnSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Moves on from the previous test, so that the library meets a later second than any it has
    // seen.
    g_now += 1000;
    tarn_set_clock(VirtualNow);
    ASSERT_TRUE(CTarnSocket::StartLibrary(4));
    listener_ = Listen(&port_);
  }
  void TearDown() override {
    // The sockets go first, while the library still runs, so that their destructors can give back
    // the context.
    sockets_.clear();
    if (peer_ >= 0) close(peer_);
    close(listener_);
    CTarnSocket::StopLibrary();
  }

  TestSocket& NewSocket(int send_mode = 0, int parse_mode = 0) {
    // The vector holds pointers, so references handed out earlier stay valid when it grows.
    sockets_.push_back(std::make_unique<TestSocket>());
    TestSocket& s = *sockets_.back();
    EXPECT_TRUE(s.Initialize(send_mode, parse_mode));
    s.port = port_;
    return s;
  }

  // A plain socket connected to the raw listener, past CheckConnect.
  TestSocket& Connected(int send_mode = 0, int parse_mode = 0) {
    TestSocket& s = NewSocket(send_mode, parse_mode);
    EXPECT_TRUE(s.Connect());
    // The peer is accepted before polling starts. TearDown() closes peer_, so a test that closes
    // it early sets it to -1.
    peer_ = Accept(listener_);
    EXPECT_TRUE(PollUntil(s, [&] { return s.IsConnectedState(); }));
    return s;
  }

  std::vector<std::unique_ptr<TestSocket>> sockets_;
  uint16_t port_ = 0;
  int listener_ = -1;
  int peer_ = -1;
};

TEST(TarnSocketCloseCodes, EachLibraryReasonHasItsCode) {
  struct Case {
    int reason;
    DWORD code;
  };
  // Reasons without a code of their own, such as 0, 4 and -1, give 0xFFFFFFFF. The large codes
  // have 4 in the low 16 bits and a number above it: 196612 is 3 * 65536 + 4. Later tests see
  // these codes in OnClose, for example 2 for reason 1 and 0 for reason 2.
  const Case cases[] = {{0, 0xFFFFFFFFu}, {1, 2},         {2, 0},          {3, 3},
                        {4, 0xFFFFFFFFu}, {5, 0xFFFFFFFFu}, {6, 196612},    {7, 262148},
                        {8, 65540},       {9, 131076},      {10, 393220},   {11, 0xFFFFFFFFu},
                        {-1, 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(CTarnSocket::CloseCodeOf(c.reason), c.code) << c.reason;
}

TEST(TarnSocketInitialize, ModesAboveThreeLeaveNoRecord) {
  TestSocket s;
  // Either mode alone can refuse the call. The object then answers false instead of failing on its
  // absent record, and a later Initialize() with valid modes still works.
  EXPECT_FALSE(s.Initialize(0, 4));
  EXPECT_FALSE(s.Initialize(4, 0));
  EXPECT_FALSE(s.IsSendDone());
  EXPECT_FALSE(s.Connect());
  EXPECT_TRUE(s.Initialize(3, 3));
  EXPECT_TRUE(s.IsSendDone());
}

// Uses no fixture, so nothing has started the library, and the socket has not been initialized
// either. The calls must return without touching either.
TEST(TarnSocketLibrary, PollDoesNothingWhileTheLibraryIsStopped) {
  TestSocket s;
  EXPECT_FALSE(CTarnSocket::IsLibraryStarted());
  EXPECT_FALSE(CTarnSocket::Heartbeat());
  s.Poll(5);
  EXPECT_FALSE(s.Disconnect());
}

TEST_F(TarnSocketTest, SendOfAThirteenByteRecordInMode0TakesFifteenBytes) {
  TestSocket& s = Connected();
  EXPECT_EQ(s.connect_events, (std::vector<int>{0}));
  EXPECT_EQ(s.connecting, 1);
  ASSERT_TRUE(s.Send("thirteen byte", 13));
  const std::string wire = ReadAvailable(peer_, 15);
  // The header is the length in two bytes, high byte first: 13 is 00 0D, and 2 + 13 makes 15. The
  // explicit size keeps the leading zero from ending the string.
  EXPECT_EQ(wire, std::string("\x00\x0D", 2) + "thirteen byte");
}

TEST_F(TarnSocketTest, SendBeforeTheHelloExchangeIsRefusedAndWritesNothing) {
  TestSocket& s = NewSocket();
  s.cipher = 1;
  ASSERT_TRUE(s.Connect());
  peer_ = Accept(listener_);
  // The raw peer accepts but never answers with a hello, so the socket stays in the connecting
  // state even though TCP is up.
  s.Poll(1);
  EXPECT_TRUE(s.IsConnecting());
  EXPECT_FALSE(s.Send("early", 5));
  EXPECT_TRUE(ReadAvailable(peer_, 1, 200).empty());
}

TEST_F(TarnSocketTest, RecordsReachOnReceiveAndARefusalClosesWithCode196612) {
  TestSocket& s = Connected();
  ASSERT_EQ(send(peer_, "\x00\x02hi", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(PollUntil(s, [&] { return s.records.size() == 1; }));
  EXPECT_EQ(s.records[0], "hi");
  // From here on the handler reports failure. The library closes with reason 6, which the table
  // above turns into 196612.
  s.receive_result = -1;
  ASSERT_EQ(send(peer_, "\x00\x01!", 3, MSG_NOSIGNAL), 3);
  ASSERT_TRUE(PollUntil(s, [&] { return !s.closes.empty(); }));
  EXPECT_EQ(s.closes, (std::vector<DWORD>{196612}));
  EXPECT_EQ(s.GetState(), CFenSocket::stateClosed);
}

TEST_F(TarnSocketTest, ARefusedPortGivesOnClose2WithinOnePoll) {
  close(listener_);
  listener_ = Listen(&port_);
  uint16_t closed_port = 0;
  // The kernel has just handed out this port and the listener on it is closed again, so nothing
  // answers there.
  close(Listen(&closed_port));
  TestSocket& s = NewSocket();
  s.port = closed_port;
  if (!s.Connect()) {
    // The kernel refused at once: the failure is reported as a failed connect instead.
    EXPECT_EQ(s.connect_events, (std::vector<int>{-1}));
    return;
  }
  s.Poll(1);
  EXPECT_EQ(s.closes, (std::vector<DWORD>{2}));
  EXPECT_EQ(s.GetState(), CFenSocket::stateClosed);
  EXPECT_TRUE(s.connect_events.empty());  // the close came first; nothing is left to complete
}

// The library has room for a single context and the first socket holds it. The failure comes
// before any connection attempt, so it is told by the result and the error and not by a connect
// event.
TEST_F(TarnSocketTest, ASecondSocketsConnectFailsWithMinus34WhileTheFirstHoldsTheContext) {
  TestSocket& first = Connected();
  TestSocket& second = NewSocket();
  EXPECT_FALSE(second.Connect());
  EXPECT_EQ(g_tarnLastError, TARN_E_NO_MEMORY);
  EXPECT_TRUE(second.connect_events.empty());
  EXPECT_TRUE(first.IsConnected());
}

TEST_F(TarnSocketTest, ASecondConnectWhileConnectedIsRefusedAndKeepsTheConnection) {
  TestSocket& s = Connected();
  const tarn_handle before = s.Handle();
  EXPECT_FALSE(s.Connect());
  EXPECT_EQ(g_tarnLastError, -18);
  EXPECT_TRUE(s.IsConnected());
  // The refused call must not replace the handle, and the record sent next shows that the old
  // connection still delivers.
  EXPECT_EQ(s.Handle().serial_index, before.serial_index);
  ASSERT_EQ(send(peer_, "\x00\x03yes", 5, MSG_NOSIGNAL), 5);
  ASSERT_TRUE(PollUntil(s, [&] { return s.records.size() == 1; }));
}

TEST_F(TarnSocketTest, AConnectAfterACloseReusesTheContext) {
  TestSocket& s = Connected();
  tarn_context* context = s.Context();
  close(peer_);
  peer_ = -1;
  ASSERT_TRUE(PollUntil(s, [&] { return !s.closes.empty(); }));
  EXPECT_EQ(s.closes, (std::vector<DWORD>{2}));
  ASSERT_TRUE(s.Connect());
  // The close ended the connection but left the context with the socket. The second Connect() uses
  // it again instead of asking for another, for which there would be no room.
  EXPECT_EQ(s.Context(), context);
  peer_ = Accept(listener_);
  ASSERT_TRUE(PollUntil(s, [&] { return s.IsConnectedState(); }));
  ASSERT_TRUE(s.Send("again", 5));
  EXPECT_EQ(ReadAvailable(peer_, 7), std::string("\x00\x05", 2) + "again");
}

TEST_F(TarnSocketTest, DisconnectClosesWithCode0AtTheNextSecond) {
  TestSocket& s = Connected();
  ASSERT_TRUE(s.Disconnect());
  s.Poll(1);
  // The close is due when the library's clock reaches a new second, so without this step the
  // polling below would wait in vain.
  g_now += 1;
  ASSERT_TRUE(PollUntil(s, [&] { return !s.closes.empty(); }));
  EXPECT_EQ(s.closes, (std::vector<DWORD>{0}));
}

TEST_F(TarnSocketTest, IdleTimeOutClosesWithCode3) {
  TestSocket& s = Connected();
  // Only the virtual clock moves, so the idle limit passes without any real waiting.
  g_now += 121;
  ASSERT_TRUE(PollUntil(s, [&] { return !s.closes.empty(); }));
  EXPECT_EQ(s.closes, (std::vector<DWORD>{3}));
}

TEST_F(TarnSocketTest, CloseDestroysTheConnectionAtOnceWithoutOnClose) {
  TestSocket& s = Connected();
  s.Close();
  EXPECT_FALSE(s.IsConnected());
  // The context is given back as well, unlike after a close that comes from the library, which
  // keeps it for the next Connect().
  EXPECT_EQ(s.Context(), nullptr);
  EXPECT_TRUE(s.closes.empty());
  char byte;
  pollfd p{peer_, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  // Reading 0 means that the peer sees an orderly end. No poll came in between, so Close() itself
  // shut the connection.
  EXPECT_EQ(recv(peer_, &byte, 1, 0), 0);
}

TEST_F(TarnSocketTest, TheUserAreaHoldsTheWholeSocketPointer) {
  TestSocket& s = Connected();
  void* area = tarn_conn_user_area(s.Handle().second, s.Handle().serial_index);
  CTarnSocket* stored = nullptr;
  // Copying bytes needs no assumption about the alignment of the area. A pointer stored only in
  // part would not compare equal.
  std::memcpy(&stored, area, sizeof stored);
  EXPECT_EQ(stored, &s);
}

TEST_F(TarnSocketTest, ADestroyedSocketIsNoLongerReachedByTheCallbacks) {
  TestSocket& s = Connected();
  const tarn_handle handle = s.Handle();
  // The user area held a pointer to this object. Data and a close arriving afterwards must not
  // lead a callback back to it.
  sockets_.clear();
  ASSERT_EQ(send(peer_, "\x00\x02hi", 4, MSG_NOSIGNAL), 4);
  close(peer_);
  peer_ = -1;
  // Heartbeat() is static, so it can run the library when no socket is left. The handle was copied
  // earlier because s is gone.
  for (int i = 0; i < 20 && tarn_conn_is_valid(handle.second, handle.serial_index); ++i) CTarnSocket::Heartbeat();
  EXPECT_EQ(tarn_conn_is_valid(handle.second, handle.serial_index), 0);
}

TEST_F(TarnSocketTest, ADottedHostConnectsAndAMissingHostFailsWithoutAnEvent) {
  TestSocket& none = NewSocket();
  none.host.clear();
  EXPECT_FALSE(none.Connect());
  EXPECT_NE(g_tarnLastError, 0);
  EXPECT_TRUE(none.connect_events.empty());
  // The missing host is noticed before a context is made, so the library's single place stays
  // free.
  EXPECT_EQ(none.Context(), nullptr);
  BYTE address[4];
  EXPECT_TRUE(CTarnSocket::ResolveHost("127.0.0.1", address));
  // The octets are stored in reading order, 127 first and 1 last.
  EXPECT_EQ(address[0], 127);
  EXPECT_EQ(address[3], 1);
  EXPECT_TRUE(CTarnSocket::ResolveHost("localhost", address));
  EXPECT_EQ(address[0], 127);
  EXPECT_FALSE(CTarnSocket::ResolveHost("", address));
}

TEST_F(TarnSocketTest, SendWithModeJudgesByThatModesHeader) {
  TestSocket& s = Connected(0, 0);
  EXPECT_TRUE(s.SendWithMode("abc", 3, 3));   // 5 bytes taken, 3 needed
  EXPECT_FALSE(s.SendWithMode("abc", 3, 1));  // 5 bytes taken, 7 needed; queued all the same
  EXPECT_FALSE(s.SendWithMode("abc", 3, 4));
  // Two records of 5 bytes make 10, so the call with mode 4 queued nothing. The literals are split
  // because a, b and c are hex digits and would otherwise be read as part of the \x03 escape.
  EXPECT_EQ(ReadAvailable(peer_, 10), std::string("\x00\x03" "abc" "\x00\x03" "abc", 10));
  // With a live connection the parse mode can no longer be changed, and neither address can be
  // asked for.
  EXPECT_FALSE(s.SetParseMode(1));
  CString address;
  WORD port = 0;
  EXPECT_FALSE(s.GetLocalAddress(address, port));
  EXPECT_FALSE(s.GetRemoteAddress(address, port));
}

// The cipher suite against a Tarn server context in the same process.
int32_t EchoRecord(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  // The brackets make the reply differ from what was sent, so a test cannot mistake its own bytes
  // for an answer. The data is taken by length and not as a terminated string.
  const std::string reply = "<" + std::string(reinterpret_cast<char*>(data), length) + ">";
  tarn_conn_write(second, serial_index, reply.data(), static_cast<uint32_t>(reply.size()));
  return 0;
}

TEST_F(TarnSocketTest, WithACipherTheSocketIsReadyAfterTheHelloExchange) {
  ASSERT_EQ(tarn_init(2, 4), 1);  // room for the test's server context beside the socket's
  BIGNUM* p = BN_get_rfc2409_prime_1024(nullptr);
  // Two length bytes, the 128-byte prime and a generator of one byte make 131. params[0] becomes
  // 127, params[1] keeps its zero, which means one byte, and the last byte is the generator 2.
  std::vector<uint8_t> params(2 + static_cast<size_t>(BN_num_bytes(p)) + 1);
  params[0] = static_cast<uint8_t>(BN_num_bytes(p) - 1);
  BN_bn2bin(p, params.data() + 2);
  params.back() = 2;
  BN_free(p);
  tarn_config config{};
  config.max_connections = 2;
  config.receive_bytes = config.send_bytes = 4096;
  config.idle_timeout = 120;
  config.suite = &tarn_suite_dh_aes;
  config.key_length = 16;
  config.params = params.data();
  config.params_length = static_cast<uint32_t>(params.size());
  tarn_context* server = tarn_context_create(&config);
  ASSERT_NE(server, nullptr);
  tarn_context_set_protocol(server, TARN_KIND_BIN16, EchoRecord);
  uint16_t server_port = 0;
  // Listen() fills server_port before the context takes the descriptor. The test does not close
  // that listener itself.
  ASSERT_EQ(tarn_test_context_listen(server, Listen(&server_port)), 1);

  TestSocket& s = NewSocket();
  s.cipher = 1;
  s.port = server_port;
  ASSERT_TRUE(s.Connect());
  g_now += 1;  // the server accepts once per second
  // Ready now means more than a TCP connection: with a cipher the connect event comes once the
  // hello exchange is done, and only then does Send() accept data.
  ASSERT_TRUE(PollUntil(s, [&] { return s.IsConnectedState(); }));
  EXPECT_EQ(s.connect_events, (std::vector<int>{0}));
  ASSERT_TRUE(s.Send("secret", 6));
  ASSERT_TRUE(PollUntil(s, [&] { return !s.records.empty(); }));
  EXPECT_EQ(s.records[0], "<secret>");
}

TEST_F(TarnSocketTest, AKeyLengthOutsideTheSuiteFailsTheConnectWithMinus105) {
  TestSocket& s = NewSocket();
  s.cipher = 1;
  s.key_length = 20;
  // Connect() fails at once, since the suite takes keys of 16, 24 or 32 bytes and refuses 20.
  EXPECT_FALSE(s.Connect());
  EXPECT_EQ(g_tarnLastError, TARN_E_SUITE);
}

// What a user of the class may do from its virtual callbacks, and what the object does after a
// close or a library stop: one table, each case with a fresh library and listener.
class SocketLifetimeTest : public TarnSocketTest {
 public:
  using TarnSocketTest::Connected;
  using TarnSocketTest::NewSocket;
  using TarnSocketTest::listener_;
  using TarnSocketTest::peer_;
  using TarnSocketTest::sockets_;

  // Takes the socket out of the fixture's keeping, so that the case may delete it.
  TestSocket* Release(TestSocket& s) {
    // The emptied pointer stays in the list and does no harm when the list is cleared. Without the
    // release, the fixture would delete the object a second time.
    for (auto& owned : sockets_)
      if (owned.get() == &s) return owned.release();
    return nullptr;
  }

  static uint32_t Queued(const TestSocket& s) {
    tarn_conn* conn = tarn_conn_lookup(s.Handle().second, s.Handle().serial_index);
    // A connection that is gone counts as holding nothing, so 0 does not prove that the bytes were
    // sent.
    return conn == nullptr ? 0 : tarn_buffer_held(tarn_conn_send_buffer(conn));
  }

  // A raw socket with a large send buffer, written to while the peer does not read until a MiB
  // stays queued in the library, more than the kernel's buffers can take later.
  TestSocket& Filled(std::string* written) {
    sockets_.push_back(std::make_unique<TestSocket>());
    TestSocket& s = *sockets_.back();
    EXPECT_TRUE(s.Initialize(3, 3));
    s.port = port_;
    // Must be set before Connect(). 8 MiB leaves plenty of room above the 1 MiB that has to stay
    // queued.
    s.send_buffer = 8 << 20;
    EXPECT_TRUE(s.Connect());
    peer_ = Accept(listener_);
    EXPECT_TRUE(PollUntil(s, [&] { return s.IsConnectedState(); }));
    // Send() waits for a writable socket; the library's write takes what the kernel does not.
    const std::string chunk(65536, 'q');
    // Each round adds 64 KiB. The kernel takes the first ones, after which 16 more are enough to
    // hold 1 MiB in the library. The limit of 200 rounds, 12.5 MiB, keeps the loop from running
    // on.
    for (int i = 0; i < 200 && Queued(s) < (1u << 20); ++i) {
      const int32_t taken = tarn_conn_write(s.Handle().second, s.Handle().serial_index, chunk.data(), 65536);
      EXPECT_EQ(taken, 65536);
      if (taken != 65536) break;
      *written += chunk;
    }
    EXPECT_GE(Queued(s), 1u << 20);
    return s;
  }

  // Reads what the peer gets while the library runs, until `count` bytes or the peer's end.
  size_t Drain(size_t count) {
    size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got < count && std::chrono::steady_clock::now() < deadline) {
      tarn_poll(5);
      char chunk[65536];
      // One thread both runs the library and reads, so a waiting recv() would stop the very sender
      // it waits for. A negative result is taken as nothing there yet, and the loop goes on until
      // its time is up.
      const ssize_t n = recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) got += static_cast<size_t>(n);
    }
    return got;
  }
};

// One row of the lifetime table. run is a plain function outside the fixture, so it can use only
// what SocketLifetimeTest makes public.
struct SocketCase {
  const char* name;
  std::function<void(SocketLifetimeTest&)> run;
};

void TextOnReceiveClosesWithBytesAfterTheLine(SocketLifetimeTest& t) {
  TestSocket& s = t.Connected(2, 2);
  // Close() is called from inside the parsing of a buffer that still holds "two" and "rest".
  // Parsing has to stop there: only "one" may be delivered, without its newline, and no OnClose
  // may follow.
  s.on_receive = [](TestSocket& self) {
    self.Close();
    return 0;
  };
  ASSERT_EQ(send(t.peer_, "one\ntwo\nrest", 12, MSG_NOSIGNAL), 12);
  ASSERT_TRUE(PollUntil(s, [&] { return !s.records.empty(); }));
  s.Poll(3);
  EXPECT_EQ(s.records, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(s.closes.empty());
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(s.Context(), nullptr);
}

void OnReceiveDeletesTheSocket(SocketLifetimeTest& t) {
  TestSocket& s = t.Connected();
  const tarn_handle handle = s.Handle();
  // From here the case owns the socket, and after the delete s refers to nothing. That is why the
  // handle was copied beforehand.
  TestSocket* owned = t.Release(s);
  owned->on_receive = [](TestSocket& self) {
    delete &self;
    return 0;
  };
  // Both records arrive in one send, so the second may already be in the buffer when the first
  // one's handler deletes the object. It must not be delivered to freed memory.
  ASSERT_EQ(send(t.peer_, "\x00\x01" "a" "\x00\x01" "b", 6, MSG_NOSIGNAL), 6);
  for (int i = 0; i < 20 && tarn_conn_is_valid(handle.second, handle.serial_index); ++i) CTarnSocket::Heartbeat();
  EXPECT_EQ(tarn_conn_is_valid(handle.second, handle.serial_index), 0);
  // A new socket can connect only if the deleted one gave back the library's single context.
  EXPECT_TRUE(t.NewSocket().Connect());
}

// The library holds one context: a socket that dies without Close() must give it back.
void DestroyedWithoutCloseGivesBackTheContext(SocketLifetimeTest& t) {
  TestSocket& s = t.Connected();
  const tarn_handle handle = s.Handle();
  t.sockets_.clear();
  // No poll has run since the destructor, so the destructor itself must have ended the connection.
  EXPECT_EQ(tarn_conn_is_valid(handle.second, handle.serial_index), 0);
  TestSocket& next = t.NewSocket();
  EXPECT_TRUE(next.Connect()) << g_tarnLastError;
}

void CallsAcrossALibraryStopAndStart(SocketLifetimeTest& t) {
  TestSocket& s = t.Connected();
  const tarn_handle old = s.Handle();
  // The socket still remembers a connection and a context that the stop has taken away. The calls
  // below must notice this and not follow the old values.
  CTarnSocket::StopLibrary();
  EXPECT_FALSE(s.IsConnected());
  EXPECT_FALSE(s.Send("x", 1));
  EXPECT_FALSE(s.Disconnect());
  s.Close();
  s.Poll(2);
  ASSERT_TRUE(CTarnSocket::StartLibrary(4));
  close(t.peer_);
  t.peer_ = -1;
  ASSERT_TRUE(s.Connect()) << g_tarnLastError;
  t.peer_ = Accept(t.listener_);
  ASSERT_TRUE(PollUntil(s, [&] { return s.IsConnectedState(); }));
  // Both handles have the same upper 16 bits in serial_index, and still the old one is not valid.
  // The difference lies in the rest of the handle, so a caller must compare all of it.
  EXPECT_EQ(s.Handle().serial_index >> 16, old.serial_index >> 16);
  EXPECT_EQ(tarn_conn_is_valid(old.second, old.serial_index), 0);
  ASSERT_TRUE(s.Send("new", 3));
  EXPECT_EQ(ReadAvailable(t.peer_, 5), std::string("\x00\x03", 2) + "new");
}

void DestroyedAfterTheLibraryStopped(SocketLifetimeTest& t) {
  t.Connected();
  CTarnSocket::StopLibrary();
  // The destructor runs while the library is stopped and its context is already gone. It must not
  // try to give it back, and the restarted library must have its place free.
  t.sockets_.clear();
  ASSERT_TRUE(CTarnSocket::StartLibrary(4));
  EXPECT_TRUE(t.NewSocket().Connect());
}

// Disconnect sends what is queued before it closes, and reports a clean close only then.
void DisconnectSendsTheQueuedBytesFirst(SocketLifetimeTest& t) {
  std::string written;
  TestSocket& s = t.Filled(&written);
  ASSERT_TRUE(s.Disconnect());
  // Two seconds pass, which would be enough to close a connection with nothing queued, but the
  // peer has not read yet and so the close must wait.
  g_now += 2;
  s.Poll(1);
  EXPECT_TRUE(s.closes.empty());
  // Raw mode adds no headers, so the peer receives exactly as many bytes as were written.
  EXPECT_EQ(t.Drain(written.size()), written.size());
  // The queue is empty now, so the next second completes the close with code 0.
  g_now += 1;
  ASSERT_TRUE(PollUntil(s, [&] { return !s.closes.empty(); }));
  EXPECT_EQ(s.closes, (std::vector<DWORD>{0}));
}

void DisconnectToAPeerThatNeverReadsFailsAfterTheTimeOut(SocketLifetimeTest& t) {
  std::string written;
  TestSocket& s = t.Filled(&written);
  ASSERT_TRUE(s.Disconnect());
  // Exactly at the time-out the connection is still open, and one second more ends it. The code is
  // then 2 and not 0, because queued bytes were never delivered.
  g_now += s.GetTimeout();
  s.Poll(2);
  EXPECT_TRUE(s.closes.empty());
  EXPECT_TRUE(s.IsConnected());
  g_now += 1;
  ASSERT_TRUE(PollUntil(s, [&] { return !s.closes.empty(); }));
  EXPECT_EQ(s.closes, (std::vector<DWORD>{2}));
}

const SocketCase kSocketCases[] = {
    {"TextOnReceiveClosesWithBytesAfterTheLine", TextOnReceiveClosesWithBytesAfterTheLine},
    {"OnReceiveDeletesTheSocket", OnReceiveDeletesTheSocket},
    {"DestroyedWithoutCloseGivesBackTheContext", DestroyedWithoutCloseGivesBackTheContext},
    {"CallsAcrossALibraryStopAndStart", CallsAcrossALibraryStopAndStart},
    {"DestroyedAfterTheLibraryStopped", DestroyedAfterTheLibraryStopped},
    {"DisconnectSendsTheQueuedBytesFirst", DisconnectSendsTheQueuedBytesFirst},
    {"DisconnectToAPeerThatNeverReadsFailsAfterTheTimeOut", DisconnectToAPeerThatNeverReadsFailsAfterTheTimeOut},
};

// gtest finds this by argument lookup and prints the case's name; otherwise it would show the raw
// bytes of the struct.
void PrintTo(const SocketCase& c, std::ostream* out) { *out << c.name; }

// Joins the fixture with the table, so that a case gets a fresh library and listener and
// GetParam() gives its row.
class SocketLifetimeTable : public SocketLifetimeTest, public ::testing::WithParamInterface<SocketCase> {};

TEST_P(SocketLifetimeTable, Case) { GetParam().run(*this); }

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. A new case runs only once it has a row in kSocketCases.
INSTANTIATE_TEST_SUITE_P(TarnSocket, SocketLifetimeTable, ::testing::ValuesIn(kSocketCases),
                         [](const ::testing::TestParamInfo<SocketCase>& info) { return info.param.name; });

}  // namespace
