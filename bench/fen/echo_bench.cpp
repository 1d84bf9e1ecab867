// Loopback throughput of the fen library against a minimal poll() pair written here, in the same
// run: 64-byte bin16 records echoed one at a time, and 1 MiB of bin32 records one way. The library is driven by fen_heartbeat in a tight loop.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bench/support/peer_ratios.h"
#include "fen/lib/fen.h"

namespace fenbench {

constexpr int kRecordPayload = 64;
// Divides kBulkBytes evenly, into 64 records, so a sender that counts whole records stops at
// exactly 1 MiB.
constexpr int kBulkPayload = 16384;
constexpr int kBulkBytes = 1 << 20;

// Count raises both; the benchmark loops call fen_heartbeat until one reaches its target, so each
// benchmark resets the one it uses.
int64_t received_records = 0;
int64_t received_bytes = 0;

int32_t Echo(fen_conn* rec, uint32_t serial, const unsigned char* data, int32_t length) {
  return fen_send_bin16(rec, serial, data, length) < 0 ? -1 : 0;
}

int32_t Count(fen_conn*, uint32_t, const unsigned char*, int32_t length) {
  ++received_records;
  received_bytes += length;
  return 0;
}

// A started library with an echo (or counting) server and one connected client.
class FenPair {
 public:
  FenPair(fen_conn_op parser, fen_record_callback on_server, int32_t buffer) {
    fen_limit limits;
    fen_limit_clear(&limits);
    limits.max_conns = 8;
    fen_initialize_limited(&limits);
    server_ = fen_tcpcontext_create(1, "127.0.0.1", 0, 2, buffer, buffer, 3600, 0, 0, 0, 1, 0);
    client_ = fen_tcpcontext_create(0, nullptr, 0, 1, buffer, buffer, 3600, 0, 0, 1, 1, 0);
    fen_tcpcontext_set_conn_parser(server_, parser, on_server);
    fen_tcpcontext_set_conn_parser(client_, parser, Count);
    fen_tcpcontext_set_conn_parse_count(server_, 256);
    fen_tcpcontext_set_conn_parse_count(client_, 256);
    // The port is asked of the server context, so no fixed number can clash with another program.
    // The loop below waits until the connection is writable.
    conn_ = fen_tcpcontext_connect(client_, "127.0.0.1", fen_tcpcontext_get_listen_port(server_));
    while (fen_conn_writable(conn_.rec, conn_.serial) <= 0) fen_heartbeat();
    // The server side exists once a heartbeat accepted it.
    for (int i = 0; i < 100; ++i) fen_heartbeat();
  }
  // Both contexts go before fen_finalize, which ends the library they belong to. The next
  // benchmark run starts it afresh in its own FenPair.
  ~FenPair() {
    fen_tcpcontext_cleanup(client_);
    fen_tcpcontext_cleanup(server_);
    fen_finalize();
  }
  conn_t conn() const { return conn_; }

 private:
  tcpcontext* server_;
  tcpcontext* client_;
  conn_t conn_;
};

void BM_FenEcho(benchmark::State& state) {
  FenPair pair(fen_parser_bin16, Echo, 65536);
  conn_t c = pair.conn();
  unsigned char payload[kRecordPayload] = {};
  received_records = 0;
  for (auto _ : state) {
    fen_send_bin16(c.rec, c.serial, payload, kRecordPayload);
    // One record is in flight at a time: after 5 echoes the target is 6, and the heartbeats run
    // until Count has seen it on the client.
    int64_t target = received_records + 1;
    while (received_records < target) fen_heartbeat();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FenEcho);

void BM_FenBin32OneWay(benchmark::State& state) {
  FenPair pair(fen_parser_bin32, Count, 65536);
  conn_t c = pair.conn();
  std::vector<unsigned char> payload(kBulkPayload);
  for (auto _ : state) {
    received_bytes = 0;
    int queued = 0;
    // The inner loop queues until a send is refused or 64 records are out, then a heartbeat moves
    // data. All 64 must arrive before the iteration ends, so none spill into the next count.
    while (received_bytes < kBulkBytes) {
      while (queued < kBulkBytes && fen_send_bin32(c.rec, c.serial, payload.data(), kBulkPayload) > 0) {
        queued += kBulkPayload;
      }
      fen_heartbeat();
    }
  }
  state.SetBytesProcessed(state.iterations() * kBulkBytes);
}
BENCHMARK(BM_FenBin32OneWay);

// The baseline: two non-blocking sockets over the loopback, served by one poll() loop.
class PollPair {
 public:
  // One thread can do both ends: the kernel completes the handshake against the listen queue, so
  // the blocking connect returns before accept is called. Port 0 lets the system choose, and
  // getsockname reads the choice back.
  PollPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t size = sizeof sa;
    getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &size);
    listen(listener, 1);
    client_ = socket(AF_INET, SOCK_STREAM, 0);
    connect(client_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    server_ = accept(listener, nullptr, nullptr);
    close(listener);
    int on = 1;
    for (int fd : {client_, server_}) {
      // Set only now, since connect and accept above rely on blocking. TCP_NODELAY sends small
      // records at once instead of holding them back to merge.
      fcntl(fd, F_SETFL, O_NONBLOCK);
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
  }
  ~PollPair() {
    close(client_);
    close(server_);
  }
  int client() const { return client_; }
  int server() const { return server_; }

 private:
  int client_;
  int server_;
};

// Whole records framed by a big-endian length of `header` bytes, taken from the front of a stream.
struct Deframer {
  int header;
  // Between calls this holds at most one incomplete record, starting at its header.
  std::vector<unsigned char> pending;
  template <class OnRecord>
  void Feed(const unsigned char* data, ssize_t n, OnRecord on_record) {
    pending.insert(pending.end(), data, data + n);
    size_t at = 0;
    while (pending.size() - at >= static_cast<size_t>(header)) {
      size_t length = 0;
      // The bytes 0 and 64 give 0, then 64. With 100 bytes pending the first record takes 66; the
      // remaining 34 announce another 66, so the loop stops and they wait for the next Feed.
      for (int i = 0; i < header; ++i) length = length << 8 | pending[at + i];
      if (pending.size() - at < header + length) break;
      // The pointer reaches into pending and includes the header, so it holds only during the
      // call.
      on_record(&pending[at], header + length);
      at += header + length;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

void BM_PollEcho(benchmark::State& state) {
  PollPair pair;
  unsigned char record[2 + kRecordPayload] = {0, kRecordPayload};
  Deframer at_server{2, {}};
  Deframer at_client{2, {}};
  std::vector<unsigned char> chunk(65536);
  int64_t echoed = 0;
  for (auto _ : state) {
    send(pair.client(), record, sizeof record, MSG_NOSIGNAL);
    int64_t target = echoed + 1;
    while (echoed < target) {
      pollfd fds[2] = {{pair.server(), POLLIN, 0}, {pair.client(), POLLIN, 0}};
      // A zero timeout spins instead of sleeping, to match the tight heartbeat loop of the
      // library's side.
      poll(fds, 2, 0);
      if (fds[0].revents & POLLIN) {
        ssize_t n = recv(pair.server(), chunk.data(), chunk.size(), 0);
        if (n > 0) {
          at_server.Feed(chunk.data(), n, [&](const unsigned char* r, size_t length) {
            send(pair.server(), r, length, MSG_NOSIGNAL);
          });
        }
      }
      if (fds[1].revents & POLLIN) {
        ssize_t n = recv(pair.client(), chunk.data(), chunk.size(), 0);
        if (n > 0) at_client.Feed(chunk.data(), n, [&](const unsigned char*, size_t) { ++echoed; });
      }
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PollEcho);

void BM_PollBin32OneWay(benchmark::State& state) {
  PollPair pair;
  std::vector<unsigned char> record(4 + kBulkPayload);
  record[1] = 0;
  record[2] = kBulkPayload >> 8;
  record[3] = kBulkPayload & 0xFF;
  Deframer at_server{4, {}};
  std::vector<unsigned char> chunk(65536);
  for (auto _ : state) {
    int64_t received = 0;
    int64_t queued = 0;
    size_t offset = 0;
    while (received < kBulkBytes) {
      // Once all is queued, no write event is asked for, so the send below stops.
      pollfd fds[2] = {{pair.server(), POLLIN, 0}, {pair.client(), static_cast<short>(queued < kBulkBytes ? POLLOUT : 0), 0}};
      poll(fds, 2, 0);
      if (fds[1].revents & POLLOUT) {
        ssize_t n = send(pair.client(), record.data() + offset, record.size() - offset, MSG_NOSIGNAL);
        if (n > 0) {
          // A send may take part of a record: if 10000 of 16388 bytes go, the next one starts at
          // 10000, and queued grows only when the record is whole.
          offset += static_cast<size_t>(n);
          if (offset == record.size()) {
            offset = 0;
            queued += kBulkPayload;
          }
        }
      }
      if (fds[0].revents & POLLIN) {
        ssize_t n = recv(pair.server(), chunk.data(), chunk.size(), 0);
        if (n > 0) {
          // Only payload counts towards kBulkBytes, so the 4 header bytes come off.
          at_server.Feed(chunk.data(), n, [&](const unsigned char*, size_t length) { received += length - 4; });
        }
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * kBulkBytes);
}
BENCHMARK(BM_PollBin32OneWay);

// Exists for its initialiser: the calls run at program start, and their names must match the
// functions registered above.
[[maybe_unused]] const int kPeers[] = {
    bench::ComparePeers("BM_FenEcho", "BM_PollEcho"),
    bench::ComparePeers("BM_FenBin32OneWay", "BM_PollBin32OneWay"),
};

}  // namespace fenbench
