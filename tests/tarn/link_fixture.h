// A Tarn client connection to a raw loopback socket that the test reads and writes itself.
#pragma once

#include <unistd.h>

#include <string>

#include "tarn_fixture.h"

namespace tarntest {

class PlainLinkTest : public TarnTest {
 protected:
  // Connects a plain context of the given kind; `peer` is the accepted raw socket.
  void Open(uint32_t kind, const tarn_config& config = PlainConfig()) {
    listener_ = ListenLoopback(&port_);
    ASSERT_GE(listener_, 0);
    context_ = tarn_context_create(&config);
    ASSERT_NE(context_, nullptr);
    tarn_context_set_protocol(context_, kind, RecordCallback);
    tarn_context_set_close_callback(context_, CloseCallback);
    const tarn_addr address = LoopbackAddress(port_);
    handle_ = tarn_context_connect(context_, &address);
    ASSERT_EQ(tarn_conn_is_valid(handle_.second, handle_.serial_index), 1);
    peer_ = AcceptWithin(listener_, 2000);
    ASSERT_GE(peer_, 0);
    ASSERT_TRUE(PollUntil([&] { return tarn_conn_is_ready(handle_.second, handle_.serial_index) == 1; }));
    tarn_poll(0);  // spends this second's once-per-second step
  }

  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    if (listener_ >= 0) close(listener_);
    TarnTest::TearDown();
  }

  int32_t Write(const std::string& bytes) {
    return tarn_conn_write(handle_.second, handle_.serial_index, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  bool Valid() const { return tarn_conn_is_valid(handle_.second, handle_.serial_index) == 1; }

  // Waits until the connection closed and returns the reason its close callback got (-1: none).
  int32_t WaitClosed(int timeout_ms = 3000) {
    PollUntil([&] { return !Valid(); }, timeout_ms);
    return Events().closes.empty() ? -1 : Events().closes.back().reason;
  }

  uint16_t port_ = 0;
  int listener_ = -1;
  int peer_ = -1;
  tarn_context* context_ = nullptr;
  tarn_handle handle_ = tarn_null_handle;
};

}  // namespace tarntest
