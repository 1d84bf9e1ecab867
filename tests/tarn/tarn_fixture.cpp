/*
 * Gives the Tarn tests a clock they move by hand, a recorder for callbacks, raw loopback sockets
 * and Diffie-Hellman groups. Two globals tie it together: g_now, which the library reads through
 * VirtualNow(), and g_events, which the callbacks fill and the tests inspect. Callbacks can only
 * arrive while the library is being run, so the waiting helpers call tarn_poll() in their loops.
 * Their time limits use the real steady clock, because the virtual one stands still unless a test
 * advances it.
 */
#include "tarn_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace tarntest {

namespace {

// Starts a million seconds ahead of the real monotonic clock: a reading of 5000 gives 1005000.
int64_t StartOfTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) + 1000000;
}

int64_t g_now = StartOfTime();

int64_t VirtualNow() { return g_now; }

Recorder g_events;

// Takes ownership of n and frees it. The bytes are big-endian without leading zeros, so the vector
// has exactly the length of the number.
std::vector<uint8_t> BytesOf(BIGNUM* n) {
  std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, bytes.data());
  BN_free(n);
  return bytes;
}

}  // namespace

int64_t Now() { return g_now; }
void Advance(int64_t seconds) { g_now += seconds; }
void InstallVirtualClock() { tarn_set_clock(VirtualNow); }

Recorder& Events() { return g_events; }

int32_t RecordCallback(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) {
  const tarn_handle handle{second, serial_index};
  // The record is copied before the handler runs, so a handler that waits on or counts records
  // already sees this one.
  g_events.records.emplace_back(reinterpret_cast<const char*>(data), length);
  g_events.record_handles.push_back(handle);
  return g_events.on_record ? g_events.on_record(handle, data, length) : 0;
}

int32_t CloseCallback(uint32_t second, uint32_t serial_index, int32_t reason) {
  const tarn_handle handle{second, serial_index};
  // Stored first, so that on_close finds its own event in closes.
  g_events.closes.push_back({handle, reason});
  if (g_events.on_close) g_events.on_close(handle, reason);
  return 0;
}

int32_t EstablishedCallback(uint32_t second, uint32_t serial_index) {
  g_events.established.push_back({second, serial_index});
  return 0;
}

void TarnTest::SetUp() {
  // A fresh recorder also drops handlers left by an earlier test, whose captured locals no longer
  // exist.
  g_events = Recorder{};
  Advance(1000);
  InstallVirtualClock();
  ASSERT_EQ(tarn_crypto_init(3, 256), 1);
  ASSERT_EQ(tarn_socket_startup(), 1);
  ASSERT_EQ(tarn_init(max_contexts_, max_connections_), 1);
}

void TarnTest::TearDown() {
  // The library stops before the big-number memory and the sockets it was started on. The modulus
  // minimum is put back here because SetUp() does not set it, and a test that lowered it to 768
  // would change the next one.
  tarn_finish();
  tarn_crypto_finish();
  tarn_socket_cleanup();
  tarn_set_min_modulus_bits(1024);
  g_events = Recorder{};
}

void TarnTest::Restart(int32_t max_contexts, int32_t max_connections) {
  ASSERT_EQ(tarn_init(max_contexts, max_connections), 1);
}

tarn_config PlainConfig(uint32_t receive_bytes, uint32_t send_bytes) {
  tarn_config config{};
  config.max_connections = 8;
  config.receive_bytes = receive_bytes;
  config.send_bytes = send_bytes;
  config.user_bytes = 8;
  config.idle_timeout = 120;
  return config;
}

int ListenLoopback(uint16_t* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the kernel picks a free one and getsockname() reads it back. On
  // failure *port stays as it was.
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

int AcceptWithin(int listener, int timeout_ms) {
  pollfd fd{listener, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) != 1) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // This can succeed before anyone accepts, since the kernel completes connections into the
  // listener's backlog.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error result instead of a SIGPIPE that would end the test program.
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadBytes(int fd, size_t count, int timeout_ms) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    tarn_poll(0);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5) != 1) continue;
    char chunk[65536];
    // Never asks for more than is still missing, so later bytes stay in the socket for the next
    // call: with 7 of 10 read, it asks for 3.
    const size_t want = std::min(sizeof chunk, count - out.size());
    const ssize_t n = recv(fd, chunk, want, 0);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return out;
}

bool PeerClosedSilently(int fd, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    tarn_poll(0);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5) != 1) continue;
    char byte;
    const ssize_t n = recv(fd, &byte, 1, 0);
    // The first thing to arrive decides: an orderly end reads as 0 and gives true, while a data
    // byte or a reset gives false.
    return n == 0;
  }
  return false;
}

tarn_addr LoopbackAddress(uint16_t port) {
  tarn_addr address{};
  address.peer_ip[0] = 127;
  address.peer_ip[3] = 1;
  // The port goes in as it is, without the htons() that a sockaddr_in needs.
  address.peer_port = port;
  return address;
}

bool PollUntil(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the first poll, so one that already holds returns without
  // running the library.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    tarn_poll(5);
  }
  return true;
}

Server MakeServer(const tarn_config& config, uint32_t kind) {
  Server server;
  server.context = tarn_context_create(&config);
  if (server.context == nullptr) return server;
  tarn_context_set_protocol(server.context, kind, RecordCallback);
  tarn_context_set_close_callback(server.context, CloseCallback);
  tarn_test_context_set_established_callback(server.context, EstablishedCallback);
  // The callbacks are in place before the context listens, so the first connection is already
  // reported. Failure shows as a null context. On success the listener stays open for the context.
  const int listener = ListenLoopback(&server.port);
  if (listener < 0 || !tarn_test_context_listen(server.context, listener)) {
    if (listener >= 0) close(listener);
    tarn_context_destroy(server.context);
    server.context = nullptr;
  }
  return server;
}

std::vector<uint8_t> ParamBlock(const std::vector<uint8_t>& p, const std::vector<uint8_t>& g) {
  std::vector<uint8_t> block;
  // Both length bytes hold the size minus one, so sizes from 1 to 256 fit. A 128-byte prime with
  // generator {2} gives 0x7F, 0x00, the prime and 0x02, 131 bytes in all.
  block.push_back(static_cast<uint8_t>(p.size() - 1));
  block.push_back(static_cast<uint8_t>(g.size() - 1));
  block.insert(block.end(), p.begin(), p.end());
  block.insert(block.end(), g.begin(), g.end());
  return block;
}

std::vector<uint8_t> Prime1024() { return BytesOf(BN_get_rfc2409_prime_1024(nullptr)); }
std::vector<uint8_t> Prime768() { return BytesOf(BN_get_rfc2409_prime_768(nullptr)); }
std::vector<uint8_t> Prime2048() { return BytesOf(BN_get_rfc3526_prime_2048(nullptr)); }

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps c >> 4 between 0 and 15 for bytes above 0x7F; 0xAF becomes "af".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(std::string(bytes.begin(), bytes.end())); }

}  // namespace tarntest
