// A started library on a virtual clock, with its log written to a per-test folder, and helpers to
// run heartbeats until something happened.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fen/lib/fen.h"
#include "fen/lib/osdep.h"
#include "support/temp_home.h"

namespace fentest {

// The virtual clock: only tests move it.
struct VirtualClock {
  static inline int32_t seconds = 1'700'000'000;
  static inline int32_t milliseconds = 0;
  static void Read(int32_t* s, int32_t* ms) {
    *s = seconds;
    *ms = milliseconds;
  }
};

// Records what a closewatcher is told.
struct CloseLog {
  static inline std::vector<int32_t> reasons;
  static int32_t Watch(fen_conn*, uint32_t, int32_t reason) {
    reasons.push_back(reason);
    return 0;
  }
};

class FenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualClock::seconds = 1'700'000'000;
    VirtualClock::milliseconds = 0;
    fen_os_set_clock(VirtualClock::Read);
    CloseLog::reasons.clear();
    fen_log_set_folder(log_dir_.path().c_str());
    fen_log_set_level(0);
    if (StartLibrary()) {
      // Limits last as long as the process: start every test from the same ones.
      fen_limit limits = {16, 16, 64, 64, 256, 8192, 8192};
      Limits(&limits);
      ASSERT_EQ(fen_initialize_limited(&limits), 0);
      started_ = true;
    }
  }

  void TearDown() override {
    for (tcpcontext* ctx : contexts_) fen_tcpcontext_cleanup(ctx);
    if (started_) fen_finalize();
    fen_log_set_level(0);
    fen_log_set_folder("");
    fen_log_set_max_file_size(0);
    fen_os_fail_startup(0);
    fen_os_set_clock(nullptr);
    fen_set_alloc_hooks(nullptr, nullptr, nullptr);
  }

  // Fixtures that start the library themselves answer false.
  virtual bool StartLibrary() { return true; }
  virtual void Limits(fen_limit*) {}

  // Cleaned up (in order) before the library is finalised.
  tcpcontext* Track(tcpcontext* ctx) {
    if (ctx != nullptr) contexts_.push_back(ctx);
    return ctx;
  }
  void Untrack(tcpcontext* ctx) { std::erase(contexts_, ctx); }

  tcpcontext* Server(int32_t max_conns = 4, int32_t buffer = 4096, int32_t timeout = 60, uint32_t state = 0) {
    return Track(fen_tcpcontext_create(1, "127.0.0.1", 0, max_conns, buffer, buffer, timeout, 0, 0, 0, 0, state));
  }
  tcpcontext* Client(int32_t max_conns = 4, int32_t buffer = 4096, int32_t timeout = 60, uint32_t state = 0) {
    return Track(fen_tcpcontext_create(0, nullptr, 0, max_conns, buffer, buffer, timeout, 0, 0, 1, 0, state));
  }

  // Heartbeats (with a short real pause each, for the loopback to move) until done() holds.
  static bool PumpUntil(const std::function<bool()>& done, int max_beats = 5000) {
    for (int i = 0; i < max_beats; ++i) {
      if (done()) return true;
      fen_heartbeat();
      usleep(200);
    }
    return done();
  }
  static void Beat(int count = 1) {
    for (int i = 0; i < count; ++i) fen_heartbeat();
  }

  // Everything the library logged into the folder during this test.
  std::string LogText() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(log_dir_.path())) {
      text += testsupport::ReadFile(entry.path());
    }
    return text;
  }
  const std::filesystem::path& LogDir() const { return log_dir_.path(); }

 private:
  testsupport::TempDir log_dir_{"fenlog"};
  std::vector<tcpcontext*> contexts_;
  bool started_ = false;
};

inline std::string Hex(const unsigned char* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

inline std::vector<unsigned char> Bytes(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace fentest
