// What a library user meets when calls come at the wrong time: every sender and conn_write on a
// connection that was closed, released or whose library was stopped, and callbacks that close or
// write to the connection they are called for. No call may report bytes as queued that will never
// leave, and none may touch a record that is gone.
#include <string>
#include <vector>

#include "loopback.h"

namespace {

using fentest::Accepted;
using fentest::FenLoopback;
using fentest::FenTest;

enum class Call { Bin16, Bin32, Text, Raw, Write };

const char* NameOf(Call call) {
  switch (call) {
    case Call::Bin16: return "Bin16";
    case Call::Bin32: return "Bin32";
    case Call::Text: return "Text";
    case Call::Raw: return "Raw";
    case Call::Write: return "ConnWrite";
  }
  return "";
}

int32_t Make(Call call, fen_conn* rec, uint32_t serial) {
  switch (call) {
    case Call::Bin16: return fen_send_bin16(rec, serial, "abc", 3);
    case Call::Bin32: return fen_send_bin32(rec, serial, "abc", 3);
    case Call::Text: return fen_send_text(rec, serial, "abc", 3);
    case Call::Raw: return fen_send_raw(rec, serial, "abc", 3);
    case Call::Write: return conn_write(rec, serial, "abc", 3);
  }
  return 0;
}

// One row of a table: when the call is made, the call, and what it must answer.
template <class When>
struct MisuseCase {
  const char* name;
  When when;
  Call call;
  int32_t expected;
};

template <class When>
std::string CaseName(const ::testing::TestParamInfo<MisuseCase<When>>& info) {
  return std::string(info.param.name) + NameOf(info.param.call);
}

// How the handle came to be unusable.
enum class Ended {
  Closed,      // fen_conn_close by the application; the record still drains
  Released,    // the peer ended the stream and the record went back to its pool
  SerialZero,  // that released record, addressed with the serial 0 it now carries
  Stopped,     // the library was finalised; the record's memory is gone
};

using AfterEndCase = MisuseCase<Ended>;

const AfterEndCase kAfterEnd[] = {
    {"Closed", Ended::Closed, Call::Bin16, FEN_EWRITECLOSED},
    {"Closed", Ended::Closed, Call::Bin32, FEN_EWRITECLOSED},
    {"Closed", Ended::Closed, Call::Text, FEN_EWRITECLOSED},
    {"Closed", Ended::Closed, Call::Raw, FEN_EWRITECLOSED},
    {"Closed", Ended::Closed, Call::Write, FEN_EWRITECLOSED},
    {"Released", Ended::Released, Call::Bin16, FEN_EINVAL},
    {"Released", Ended::Released, Call::Bin32, FEN_EINVAL},
    {"Released", Ended::Released, Call::Text, FEN_EINVAL},
    {"Released", Ended::Released, Call::Raw, FEN_EINVAL},
    {"Released", Ended::Released, Call::Write, FEN_ESTALE},
    {"SerialZero", Ended::SerialZero, Call::Bin16, FEN_EINVAL},
    {"SerialZero", Ended::SerialZero, Call::Bin32, FEN_EINVAL},
    {"SerialZero", Ended::SerialZero, Call::Text, FEN_EINVAL},
    {"SerialZero", Ended::SerialZero, Call::Raw, FEN_EINVAL},
    {"SerialZero", Ended::SerialZero, Call::Write, FEN_ESTALE},
    {"Stopped", Ended::Stopped, Call::Bin16, FEN_EINVAL},
    {"Stopped", Ended::Stopped, Call::Bin32, FEN_EINVAL},
    {"Stopped", Ended::Stopped, Call::Text, FEN_EINVAL},
    {"Stopped", Ended::Stopped, Call::Raw, FEN_EINVAL},
    {"Stopped", Ended::Stopped, Call::Write, FEN_ESTALE},
};

class CallAfterEnd : public FenLoopback, public ::testing::WithParamInterface<AfterEndCase> {
 protected:
  // The library again, so that the fixture's own end finds one to finalise.
  void Restart() {
    fen_limit limits = {16, 16, 64, 64, 256, 8192, 8192};
    ASSERT_EQ(fen_initialize_limited(&limits), 0);
  }
};

TEST_P(CallAfterEnd, IsRefusedAndQueuesNothing) {
  const AfterEndCase& c = GetParam();
  tcpcontext* server = EchoServer();
  tcpcontext* client = RecordingClient();
  conn_t h = ConnectedTo(client, fen_tcpcontext_get_listen_port(server));
  uint32_t serial = h.serial;
  switch (c.when) {
    case Ended::Closed:
      fen_conn_close(h.rec, h.serial);
      break;
    case Ended::Released:
    case Ended::SerialZero:
      ASSERT_TRUE(FenTest::PumpUntil([] { return Accepted::handles.size() == 1; }));
      fen_conn_close(Accepted::handles[0].rec, Accepted::handles[0].serial);
      ASSERT_TRUE(FenTest::PumpUntil([&] { return !fen_conn_is_valid(h.rec, h.serial); }));
      ASSERT_EQ(h.rec->serial, 0u);
      if (c.when == Ended::SerialZero) serial = 0;
      break;
    case Ended::Stopped:
      for (tcpcontext* ctx : {client, server}) {
        fen_tcpcontext_cleanup(ctx);
        Untrack(ctx);
      }
      fen_finalize();
      break;
  }
  EXPECT_EQ(Make(c.call, h.rec, serial), c.expected);
  EXPECT_EQ(fen_get_last_error(), c.expected);
  if (c.when == Ended::Closed) {
    EXPECT_EQ(fen_buf_len(&h.rec->wb), 0);
  } else if (c.when == Ended::Stopped) {
    // Nothing that takes a handle may reach the freed record.
    fen_conn_set_parser(h.rec, h.serial, fen_parser_raw, nullptr);
    unsigned char address[16] = {};
    uint16_t port = 1;
    fen_conn_get_remote_addr(h.rec, h.serial, address, &port);
    fen_conn_get_local_addr(h.rec, h.serial, address, &port);
    fen_conn_get_remote_addr6(h.rec, h.serial, address, &port);
    char text[64];
    EXPECT_EQ(fen_conn_get_remote_addr_string(h.rec, h.serial, text, sizeof text), nullptr);
    EXPECT_EQ(port, 1);
    Restart();
  }
}

INSTANTIATE_TEST_SUITE_P(Fen, CallAfterEnd, ::testing::ValuesIn(kAfterEnd), CaseName<Ended>);

// A callback acting on the connection it is called for.
enum class During {
  Record,      // the record callback, after it closed the connection itself
  PeerClose,   // the closewatcher, told that the peer ended the stream (reason 1)
  LocalClose,  // the closewatcher, told that the application's close drained (reason 2)
};

using CallbackCase = MisuseCase<During>;

const CallbackCase kCallbacks[] = {
    {"RecordAfterClose", During::Record, Call::Bin16, FEN_EWRITECLOSED},
    {"RecordAfterClose", During::Record, Call::Bin32, FEN_EWRITECLOSED},
    {"RecordAfterClose", During::Record, Call::Text, FEN_EWRITECLOSED},
    {"RecordAfterClose", During::Record, Call::Raw, FEN_EWRITECLOSED},
    {"PeerClose", During::PeerClose, Call::Bin16, FEN_EWRITECLOSED},
    {"PeerClose", During::PeerClose, Call::Bin32, FEN_EWRITECLOSED},
    {"PeerClose", During::PeerClose, Call::Text, FEN_EWRITECLOSED},
    {"PeerClose", During::PeerClose, Call::Raw, FEN_EWRITECLOSED},
    {"LocalClose", During::LocalClose, Call::Bin16, FEN_EWRITECLOSED},
    {"LocalClose", During::LocalClose, Call::Raw, FEN_EWRITECLOSED},
};

// What the callback did: its call's result, and the reason it was told (closewatcher only).
struct Acting {
  static inline Call call = Call::Bin16;
  static inline std::vector<int32_t> results;
  static inline std::vector<int32_t> reasons;
  static int32_t OnRecord(fen_conn* rec, uint32_t serial, const unsigned char*, int32_t) {
    fen_conn_close(rec, serial);
    results.push_back(Make(call, rec, serial));
    return 0;
  }
  static int32_t OnClose(fen_conn* rec, uint32_t serial, int32_t reason) {
    reasons.push_back(reason);
    results.push_back(Make(call, rec, serial));
    // Telling it again is refused as a second close, whatever the callback tries.
    fen_conn_close(rec, serial);
    results.push_back(fen_get_last_error());
    return 0;
  }
};

class CallbackActs : public FenLoopback, public ::testing::WithParamInterface<CallbackCase> {
 protected:
  void SetUp() override {
    FenLoopback::SetUp();
    Acting::call = GetParam().call;
    Acting::results.clear();
    Acting::reasons.clear();
  }
};

TEST_P(CallbackActs, IsRefusedAsAClosedConnection) {
  const CallbackCase& c = GetParam();
  tcpcontext* server = EchoServer();
  tcpcontext* client = Client();
  if (c.when == During::Record) {
    fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, Acting::OnRecord);
  } else {
    fen_tcpcontext_set_conn_parser(client, fen_parser_bin16, nullptr);
    fen_tcpcontext_set_conn_closewatcher(client, Acting::OnClose);
  }
  conn_t h = ConnectedTo(client, fen_tcpcontext_get_listen_port(server));
  switch (c.when) {
    case During::Record:
      ASSERT_EQ(fen_send_bin16(h.rec, h.serial, "hi", 2), 4);
      break;
    case During::PeerClose:
      ASSERT_TRUE(FenTest::PumpUntil([] { return Accepted::handles.size() == 1; }));
      fen_conn_close(Accepted::handles[0].rec, Accepted::handles[0].serial);
      break;
    case During::LocalClose:
      fen_conn_close(h.rec, h.serial);
      break;
  }
  ASSERT_TRUE(FenTest::PumpUntil([] { return !Acting::results.empty(); }));
  EXPECT_EQ(Acting::results[0], c.expected);
  if (c.when == During::Record) {
    EXPECT_EQ(fen_buf_len(&h.rec->wb), 0);
    // The closed connection still drains and ends as a local close.
    EXPECT_TRUE(FenTest::PumpUntil([&] { return !fen_conn_is_valid(h.rec, h.serial); }));
  } else {
    const int32_t told = c.when == During::PeerClose ? FEN_CLOSE_EOF_OR_IO_ERROR : FEN_CLOSE_DRAINED;
    EXPECT_EQ(Acting::reasons, (std::vector<int32_t>{told}));
    EXPECT_EQ(Acting::results, (std::vector<int32_t>{c.expected, FEN_ECLOSED}));
    EXPECT_FALSE(fen_conn_is_valid(h.rec, h.serial));
  }
}

INSTANTIATE_TEST_SUITE_P(Fen, CallbackActs, ::testing::ValuesIn(kCallbacks), CaseName<During>);

}  // namespace
