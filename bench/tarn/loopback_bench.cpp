// Loopback record throughput between two Tarn contexts in one process: plain bin16 records
// against suite-1 enciphered bin16 records, same sizes, same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarn/lib/tarn.h"
#include "tarn/lib/tarn_internal.h"

namespace {

constexpr int kBatch = 64;
constexpr uint32_t kBufferBytes = 1 << 20;

uint64_t g_received = 0;
tarn_handle g_client = tarn_null_handle;

// Both contexts use this callback. A record counts only when its handle differs from the client's,
// which means it arrived at the server's end.
int32_t CountRecord(uint32_t second, uint32_t serial_index, uint8_t*, uint32_t) {
  if (second != g_client.second || serial_index != g_client.serial_index) ++g_received;
  return 0;
}

// The port is left at zero, so the kernel picks a free one; getsockname reads it back for the
// client to connect to.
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

// For the 1024-bit prime the block is 131 bytes: 127, 0, the prime's 128 bytes most significant
// first, then 2.
std::vector<uint8_t> ParamBlock() {
  BIGNUM* p = BN_get_rfc2409_prime_1024(nullptr);
  std::vector<uint8_t> block(2 + static_cast<size_t>(BN_num_bytes(p)) + 1);
  block[0] = static_cast<uint8_t>(BN_num_bytes(p) - 1);
  block[1] = 0;
  BN_bn2bin(p, block.data() + 2);
  block.back() = 2;
  BN_free(p);
  return block;
}

void BM_LoopbackRecords(benchmark::State& state, bool ciphered) {
  tarn_crypto_init(3, 256);
  tarn_socket_startup();
  tarn_init(4, 16);
  const std::vector<uint8_t> params = ParamBlock();
  tarn_config config{};
  config.max_connections = 4;
  config.receive_bytes = kBufferBytes;
  config.send_bytes = kBufferBytes;
  config.idle_timeout = 600;
  config.suite = ciphered ? &tarn_suite_dh_aes : nullptr;
  config.key_length = 16;
  tarn_config server_config = config;
  // Only the server's copy of the configuration gets the parameter block; the client is created
  // from the original.
  server_config.params = ciphered ? params.data() : nullptr;
  server_config.params_length = ciphered ? static_cast<uint32_t>(params.size()) : 0;
  tarn_context* server = tarn_context_create(&server_config);
  tarn_context* client = tarn_context_create(&config);
  tarn_context_set_protocol(server, TARN_KIND_BIN16, CountRecord);
  tarn_context_set_protocol(client, TARN_KIND_BIN16, CountRecord);
  uint16_t port = 0;
  tarn_test_context_listen(server, Listen(&port));
  tarn_addr address{};
  address.peer_ip[0] = 127;
  address.peer_ip[3] = 1;
  address.peer_port = port;
  g_client = tarn_context_connect(client, &address);
  // Readiness of the client alone is not enough: the count of two also waits for the accepted
  // connection.
  while (tarn_conn_is_ready(g_client.second, g_client.serial_index) != 1 || tarn_lib.conns.used_count < 2)
    tarn_poll(10);

  const std::string record(static_cast<size_t>(state.range(0)), 'r');
  g_received = 0;
  uint64_t target = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // When there is no room, polling lets this same thread move the data onwards; retrying
      // without it would spin.
      while (tarn_conn_write(g_client.second, g_client.serial_index, record.data(),
                             static_cast<uint32_t>(record.size())) == TARN_E_NO_ROOM)
        tarn_poll(0);
    }
    // The target accumulates because g_received is not reset between iterations: after three
    // batches it is 192.
    target += kBatch;
    while (g_received < target) tarn_poll(1);
  }
  // Only payload is counted: with 1024-byte records, one iteration adds 65536 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * state.range(0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
  tarn_finish();
  tarn_crypto_finish();
  tarn_socket_cleanup();
}
// Wall-clock time is used because time spent waiting in a poll would not show up as CPU time.
BENCHMARK_CAPTURE(BM_LoopbackRecords, plain_bin16, false)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();
BENCHMARK_CAPTURE(BM_LoopbackRecords, suite1_bin16, true)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();

}  // namespace
