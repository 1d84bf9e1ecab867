// CFenSocket used at the wrong time: sends after its own disconnect, a second Connect on a live
// connection, the object deleted while its connection lives on, and calls after the library was
// stopped. A plain listening socket on 127.0.0.1 stands for the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "net/fen_socket.h"
#include "support/loopback_listener.h"

namespace {

// Accepts one connection and writes raw bytes to it.
class Listener {
 public:
  Listener() : listen_(testsupport::ListenOnLoopback(4, &port_)) {}
  ~Listener() {
    CloseAccepted();
    close(listen_);
  }
  WORD Port() const { return port_; }
  // True once a connection was taken.
  bool Accept() {
    if (accepted_ >= 0) return true;
    pollfd fd{listen_, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) accepted_ = accept(listen_, nullptr, nullptr);
    return accepted_ >= 0;
  }
  void Write(const std::string& bytes) { ASSERT_EQ(write(accepted_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void CloseAccepted() {
    if (accepted_ >= 0) close(accepted_);
    accepted_ = -1;
  }

 private:
  uint16_t port_ = 0;
  int listen_ = -1;
  int accepted_ = -1;
};

// Writes what it is told into a log that outlives it.
class LoggingSocket : public CFenSocket {
 public:
  LoggingSocket(std::vector<std::string>& log, WORD port) : log_(log), port_(port) {}
  LPCSTR GetHost() override { return "127.0.0.1"; }
  WORD GetPort() override { return port_; }
  void OnConnectEvent(int code) override { log_.push_back("connect " + std::to_string(code)); }
  LONG OnReceive(const BYTE*, int length) override {
    log_.push_back("receive " + std::to_string(length));
    return 0;
  }
  void OnClose(DWORD code) override {
    CFenSocket::OnClose(code);
    log_.push_back("close " + std::to_string(code));
  }
  conn_t Connection() const { return m_pProtocol->connection; }
  tcpcontext* Context() const { return m_pProtocol->context; }

 private:
  std::vector<std::string>& log_;
  WORD port_;
};

class FenSocketMisuse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CFenSocket::StartLibrary(1, 0));
    ASSERT_TRUE(socket_->Initialize(CFenSocket::modeBin16, CFenSocket::modeBin16));
  }
  void TearDown() override {
    if (socket_ != nullptr) socket_->Close();
    delete socket_;
    CFenSocket::StopLibrary();
  }

  static bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      CFenSocket::Heartbeat();
      usleep(200);
    }
    return done();
  }
  // Connected, with the server's side accepted.
  void Connect() {
    ASSERT_TRUE(socket_->Connect());
    ASSERT_TRUE(PumpUntil([this] {
      socket_->Poll(1);
      return socket_->IsConnectedState() && peer_.Accept();
    }));
    ASSERT_EQ(log_, (std::vector<std::string>{"connect 0"}));
  }

  Listener peer_;
  std::vector<std::string> log_;
  LoggingSocket* socket_ = new LoggingSocket(log_, peer_.Port());
};

TEST_F(FenSocketMisuse, SendAfterDisconnectFailsInEveryModeAndTheCloseStillComes) {
  Connect();
  ASSERT_TRUE(socket_->Disconnect());
  ASSERT_TRUE(socket_->IsConnected()) << "the closed connection drains before it is released";
  EXPECT_FALSE(socket_->Send("abc", 3));
  for (int mode = CFenSocket::modeBin16; mode <= CFenSocket::modeRaw; ++mode) {
    EXPECT_FALSE(socket_->SendWithMode("abc", 3, mode)) << "mode " << mode;
  }
  EXPECT_EQ(fen_buf_len(&socket_->Connection().rec->wb), 0);
  ASSERT_TRUE(PumpUntil([this] { return !socket_->IsConnected(); }));
  EXPECT_EQ(log_, (std::vector<std::string>{"connect 0", "close 0"}));
}

// While connecting or connected, a second Connect is refused and the live connection goes on: its
// own close still arrives when it is disconnected.
TEST_F(FenSocketMisuse, SecondConnectIsRefusedAndLeavesTheLiveConnection) {
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "connecting");
    log_.clear();
    if (connected) {
      Connect();
    } else {
      ASSERT_TRUE(socket_->Connect());
    }
    const int state = socket_->GetState();
    const conn_t live = socket_->Connection();
    tcpcontext* context = socket_->Context();
    EXPECT_FALSE(socket_->Connect());
    EXPECT_EQ(g_fenLastError, kFenSocketAlreadyConnected);
    EXPECT_EQ(socket_->GetState(), state);
    EXPECT_EQ(socket_->Context(), context);
    EXPECT_EQ(socket_->Connection().rec, live.rec);
    EXPECT_EQ(socket_->Connection().serial, live.serial);
    EXPECT_TRUE(socket_->IsConnected());
    if (!connected) {
      ASSERT_TRUE(PumpUntil([this] {
        socket_->Poll(1);
        return socket_->IsConnectedState();
      }));
    }
    socket_->Disconnect();
    ASSERT_TRUE(PumpUntil([this] { return !socket_->IsConnected(); }));
    EXPECT_EQ(log_, (std::vector<std::string>{"connect 0", "close 0"}));
    EXPECT_EQ(socket_->GetState(), CFenSocket::stateClosed);
    peer_.CloseAccepted();
  }
}

// Neither the connection's next record nor its close reaches the freed socket, whether it was
// still open or already disconnected, and the next socket finds the context free again.
TEST_F(FenSocketMisuse, SocketDeletedWhileConnectedIsNotCalledAgain) {
  for (bool disconnected : {false, true}) {
    SCOPED_TRACE(disconnected ? "disconnected" : "open");
    log_.clear();
    delete socket_;
    socket_ = new LoggingSocket(log_, peer_.Port());
    ASSERT_TRUE(socket_->Initialize(CFenSocket::modeBin16, CFenSocket::modeBin16));
    Connect();
    const conn_t c = socket_->Connection();
    if (disconnected) socket_->Disconnect();
    peer_.Write(std::string("\x00\x02hi", 4));
    delete socket_;
    socket_ = nullptr;
    for (int i = 0; i < 50; ++i) {
      CFenSocket::Heartbeat();
      usleep(200);
    }
    peer_.CloseAccepted();
    ASSERT_TRUE(PumpUntil([&] { return !fen_conn_is_valid(c.rec, c.serial); }));
    EXPECT_EQ(log_, (std::vector<std::string>{"connect 0"}));
  }
  socket_ = new LoggingSocket(log_, peer_.Port());
  ASSERT_TRUE(socket_->Initialize(CFenSocket::modeBin16, CFenSocket::modeBin16));
  log_.clear();
  Connect();
}

// A new protocol record takes the place of the old one, and the old one's context goes with it:
// its connection is released unannounced and the next Connect finds the context free.
TEST_F(FenSocketMisuse, InitializingAgainGivesTheContextBack) {
  Connect();
  const conn_t c = socket_->Connection();
  ASSERT_TRUE(socket_->Initialize(CFenSocket::modeBin16, CFenSocket::modeBin16));
  EXPECT_FALSE(fen_conn_is_valid(c.rec, c.serial));
  peer_.CloseAccepted();
  log_.clear();
  Connect();
}

// After the library was stopped under a connected socket, nothing the socket does reaches the
// freed connection or context, and it connects again once the library is back.
TEST_F(FenSocketMisuse, CallsAfterTheLibraryStoppedTouchNothing) {
  Connect();
  // fen_finalize leaves live contexts to the application: this one is freed first, so that only
  // the socket's own pointers outlive what they name.
  fen_tcpcontext_cleanup(socket_->Context());
  CFenSocket::StopLibrary();
  EXPECT_FALSE(socket_->IsConnected());
  EXPECT_FALSE(socket_->Send("abc", 3));
  EXPECT_FALSE(socket_->SendWithMode("abc", 3, CFenSocket::modeRaw));
  EXPECT_TRUE(socket_->IsSendDone());
  socket_->SetParseMode(CFenSocket::modeText);
  socket_->RestoreParser();
  CString address;
  WORD port = 0;
  socket_->GetRemoteAddress(address, port);
  socket_->Disconnect();
  socket_->Poll(1);
  socket_->CleanupContext();
  EXPECT_FALSE(socket_->Connect());
  EXPECT_EQ(log_, (std::vector<std::string>{"connect 0"}));

  peer_.CloseAccepted();
  ASSERT_TRUE(CFenSocket::StartLibrary(1, 0));
  socket_->CleanupContext();
  log_.clear();
  Connect();
}

}  // namespace
