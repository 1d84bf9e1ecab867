// Shared test fixtures for the Tarn library: a virtual clock, the library's start and stop,
// loopback sockets, callback recorders and Diffie-Hellman parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarn/lib/tarn.h"
#include "tarn/lib/tarn_internal.h"

namespace tarntest {

// The library's clock during the tests: it only moves forward, across tests too, because the
// library's once-per-second step never runs for a second earlier than one it has seen.
int64_t Now();
void Advance(int64_t seconds);
void InstallVirtualClock();

// Everything a connection reported through the callbacks.
struct Event {
  tarn_handle handle;
  int32_t reason;
};

struct Recorder {
  std::vector<std::string> records;
  std::vector<tarn_handle> record_handles;
  std::vector<Event> closes;
  std::vector<tarn_handle> established;
  // Result of the record callback; for kind 4 the bytes it says it used.
  std::function<int32_t(tarn_handle, uint8_t*, uint32_t)> on_record;
  std::function<void(tarn_handle, int32_t)> on_close;
};

Recorder& Events();
int32_t RecordCallback(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length);
int32_t CloseCallback(uint32_t second, uint32_t serial_index, int32_t reason);
int32_t EstablishedCallback(uint32_t second, uint32_t serial_index);

// Starts the big-number memory, the sockets and the library (one table size for contexts and
// connections each) with the virtual clock; stops them at the end of the test.
class TarnTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Restart(int32_t max_contexts, int32_t max_connections);

  int32_t max_contexts_ = 8;
  int32_t max_connections_ = 64;
};

tarn_config PlainConfig(uint32_t receive_bytes = 4096, uint32_t send_bytes = 4096);

// Loopback helpers over raw POSIX sockets.
int ListenLoopback(uint16_t* port);
int AcceptWithin(int listener, int timeout_ms);
int ConnectLoopback(uint16_t port);
bool WriteAll(int fd, const std::string& bytes);
// Reads until `count` bytes arrived, the peer closed or the time ran out, polling the library
// meanwhile so that it can send.
std::string ReadBytes(int fd, size_t count, int timeout_ms = 3000);
// True when the peer has closed without sending anything more.
bool PeerClosedSilently(int fd, int timeout_ms = 3000);
tarn_addr LoopbackAddress(uint16_t port);

// Polls the library until the condition holds or about `timeout_ms` of real time passed.
bool PollUntil(const std::function<bool()>& condition, int timeout_ms = 3000);

// A Tarn context listening on 127.0.0.1 (the test-only server side).
struct Server {
  tarn_context* context = nullptr;
  uint16_t port = 0;
};
Server MakeServer(const tarn_config& config, uint32_t kind);

// Diffie-Hellman parameter blocks of well-known groups.
std::vector<uint8_t> ParamBlock(const std::vector<uint8_t>& p, const std::vector<uint8_t>& g);
std::vector<uint8_t> Prime1024();
std::vector<uint8_t> Prime768();
std::vector<uint8_t> Prime2048();

std::string Hex(const std::string& bytes);
std::string Hex(const std::vector<uint8_t>& bytes);

}  // namespace tarntest
