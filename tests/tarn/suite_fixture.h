// Two Tarn contexts with a cipher suite on loopback: a listening server with the parameter block
// that answers every record R with "<R>", and a client without parameters.
#pragma once

#include <string>
#include <vector>

#include "tarn_fixture.h"

namespace tarntest {

// Both fields must match; handles that share just one of them name different connections.
inline bool SameHandle(tarn_handle a, tarn_handle b) {
  return a.second == b.second && a.serial_index == b.serial_index;
}

// Client and server run in one process and report to the same recorder, so client_ is what tells
// their events apart. A test starts the server first when it needs its port, then the client, and
// polls until ClientReady before it writes.
class SuiteLinkTest : public TarnTest {
 protected:
  tarn_config SuiteConfig(const tarn_suite* suite, uint32_t key_length, uint32_t buffer_bytes = 8192) {
    tarn_config config = PlainConfig(buffer_bytes, buffer_bytes);
    config.suite = suite;
    config.key_length = key_length;
    return config;
  }

  void StartServer(const tarn_suite* suite, uint32_t key_length, const std::vector<uint8_t>& prime,
                   uint32_t buffer_bytes = 8192) {
    // config.params points into this vector, which is therefore a member and outlives the call.
    params_ = ParamBlock(prime, {2});
    tarn_config config = SuiteConfig(suite, key_length, buffer_bytes);
    config.params = params_.data();
    config.params_length = static_cast<uint32_t>(params_.size());
    server_ = MakeServer(config, TARN_KIND_BIN16);
    ASSERT_NE(server_.context, nullptr) << tarn_last_error();
    Events().on_record = [this](tarn_handle h, uint8_t* data, uint32_t length) {
      // The client's own records reach this callback too. Without this check the client would
      // answer each reply and the two sides would echo without end. With no client started,
      // client_ stays the null handle and peers' records are answered.
      if (SameHandle(h, client_)) return 0;
      const std::string reply = "<" + std::string(reinterpret_cast<char*>(data), length) + ">";
      return tarn_conn_write(h.second, h.serial_index, reply.data(), static_cast<uint32_t>(reply.size())) > 0 ? 0 : -1;
    };
  }

  // Returns once the connection handle is valid, which does not yet mean that the connection is
  // ready for writing.
  void StartClient(const tarn_suite* suite, uint32_t key_length, uint16_t port, uint32_t buffer_bytes = 8192) {
    const tarn_config config = SuiteConfig(suite, key_length, buffer_bytes);
    client_context_ = tarn_context_create(&config);
    ASSERT_NE(client_context_, nullptr) << tarn_last_error();
    tarn_context_set_protocol(client_context_, TARN_KIND_BIN16, RecordCallback);
    tarn_context_set_close_callback(client_context_, CloseCallback);
    const tarn_addr address = LoopbackAddress(port);
    client_ = tarn_context_connect(client_context_, &address);
    ASSERT_EQ(tarn_conn_is_valid(client_.second, client_.serial_index), 1);
  }

  bool ClientReady() { return tarn_conn_is_ready(client_.second, client_.serial_index) == 1; }

  int32_t ClientWrite(const std::string& bytes) {
    return tarn_conn_write(client_.second, client_.serial_index, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  std::vector<std::string> ClientRecords() const {
    std::vector<std::string> out;
    const Recorder& events = Events();
    // records and record_handles run in parallel: the same index gives a record and the connection
    // that received it.
    for (size_t i = 0; i < events.records.size(); ++i)
      if (SameHandle(events.record_handles[i], client_)) out.push_back(events.records[i]);
    return out;
  }

  // Sends each message from the client and checks that the server's answers come back in order.
  void ExpectEchoes(const std::vector<std::string>& messages) {
    // A successful write returns the message length plus 2, so "x" gives 3. All messages are
    // written before the first poll for answers.
    for (const std::string& m : messages) ASSERT_EQ(ClientWrite(m), static_cast<int32_t>(m.size() + 2));
    ASSERT_TRUE(PollUntil([&] { return ClientRecords().size() >= messages.size(); }, 5000));
    // Comparison starts at the client's first record, so the recorder must hold no earlier answers
    // when this is called.
    const std::vector<std::string> got = ClientRecords();
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(got[i], "<" + messages[i] + ">") << i;
  }

  std::vector<uint8_t> params_;
  Server server_;
  tarn_context* client_context_ = nullptr;
  tarn_handle client_ = tarn_null_handle;
};

}  // namespace tarntest
