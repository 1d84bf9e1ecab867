// Client and server contexts of the library on 127.0.0.1 and the callbacks the tests give them.
#pragma once

#include <string>
#include <vector>

#include "fen_fixture.h"

namespace fentest {

// Records every payload a connection delivers, as hex.
struct Received {
  static inline std::vector<std::string> records;
  static inline int32_t answer = 0;
  static int32_t Record(fen_conn*, uint32_t, const unsigned char* data, int32_t length) {
    records.push_back(Hex(data, static_cast<size_t>(length)));
    return answer;
  }
};

// Sends every bin16 record back.
inline int32_t EchoBin16(fen_conn* rec, uint32_t serial, const unsigned char* data, int32_t length) {
  return fen_send_bin16(rec, serial, data, length) < 0 ? -1 : 0;
}

// Keeps the handles of accepted connections.
struct Accepted {
  static inline std::vector<conn_t> handles;
  static int32_t Watch(fen_conn* rec, uint32_t serial) {
    handles.push_back(conn_t{rec, serial});
    return 0;
  }
};

class FenLoopback : public FenTest {
 protected:
  void SetUp() override {
    FenTest::SetUp();
    Received::records.clear();
    Received::answer = 0;
    Accepted::handles.clear();
  }

  tcpcontext* EchoServer(int32_t max_conns = 4) {
    tcpcontext* server = Server(max_conns);
    if (server != nullptr) {
      fen_tcpcontext_set_conn_parser(server, fen_parser_bin16, EchoBin16);
      server->acceptwatcher = Accepted::Watch;
    }
    return server;
  }

  tcpcontext* RecordingClient(int32_t max_conns = 4, int32_t timeout = 60) {
    tcpcontext* client = Client(max_conns, 4096, timeout);
    if (client != nullptr) {
      fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, Received::Record);
      fen_tcpcontext_set_conn_closewatcher(client, CloseLog::Watch);
    }
    return client;
  }

  // Connects and runs heartbeats until the connection can send.
  conn_t ConnectedTo(tcpcontext* client, uint16_t port) {
    conn_t c = fen_tcpcontext_connect(client, "127.0.0.1", port);
    EXPECT_TRUE(fen_conn_is_valid(c.rec, c.serial));
    EXPECT_TRUE(PumpUntil([&] { return fen_conn_writable(c.rec, c.serial) > 0; }));
    return c;
  }
};

}  // namespace fentest
