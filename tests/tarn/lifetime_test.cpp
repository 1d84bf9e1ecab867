// What a library user may do from inside a callback, and what calls made after a close or a stop
// answer: one table, each case on a fresh library with a plain connection to a raw peer socket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "link_fixture.h"

namespace {

using tarntest::Events;
using tarntest::PollUntil;

// Frames a body as a bin16 record, length first and high byte first: "go" becomes 00 02 followed
// by the two letters. The body may have at most 65535 bytes.
std::string Bin16(const std::string& body) {
  return std::string{static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)} + body;
}

bool IsValid(tarn_handle h) { return tarn_conn_is_valid(h.second, h.serial_index) == 1; }

// The cases are free functions that receive the fixture by reference, so the inherited members
// they use are made public here. Each case can then replace the context, handle or peer, and
// TearDown works with what it left there.
class LifetimeTest : public tarntest::PlainLinkTest {
 public:
  // A second plain connection, taken before the one of Open(), so that it comes after it in the
  // read walk (most recently taken first).
  void OpenEarlier(uint32_t kind) {
    // The second connection has a listener, context and peer of its own, so a case can destroy one
    // side and still check the other.
    earlier_listener_ = tarntest::ListenLoopback(&earlier_port_);
    ASSERT_GE(earlier_listener_, 0);
    const tarn_config config = tarntest::PlainConfig();
    earlier_context_ = tarn_context_create(&config);
    ASSERT_NE(earlier_context_, nullptr);
    tarn_context_set_protocol(earlier_context_, kind, tarntest::RecordCallback);
    tarn_context_set_close_callback(earlier_context_, tarntest::CloseCallback);
    const tarn_addr address = tarntest::LoopbackAddress(earlier_port_);
    earlier_ = tarn_context_connect(earlier_context_, &address);
    ASSERT_TRUE(IsValid(earlier_));
    earlier_peer_ = tarntest::AcceptWithin(earlier_listener_, 2000);
    ASSERT_GE(earlier_peer_, 0);
  }

  void TearDown() override {
    // A descriptor of -1 was not opened in this case. The fixture's own sockets are closed before
    // the base class tidies up the rest.
    for (int fd : {earlier_peer_, earlier_listener_, later_peer_})
      if (fd >= 0) close(fd);
    PlainLinkTest::TearDown();
  }

  bool ClosedWith(tarn_handle h, int32_t reason) const {
    for (const tarntest::Event& e : Events().closes)
      if (e.handle.serial_index == h.serial_index && e.handle.second == h.second && e.reason == reason) return true;
    return false;
  }

  using PlainLinkTest::Open;
  using PlainLinkTest::context_;
  using PlainLinkTest::handle_;
  using PlainLinkTest::peer_;
  using PlainLinkTest::port_;
  uint16_t earlier_port_ = 0;
  int earlier_listener_ = -1;
  int earlier_peer_ = -1;
  // Filled by the case that connects again from its callback and then accepts that connection.
  int later_peer_ = -1;
  tarn_context* earlier_context_ = nullptr;
  tarn_handle earlier_ = tarn_null_handle;
};

struct LifetimeCase {
  const char* name;
  std::function<void(LifetimeTest&)> run;
};

void TextCallbackDestroysItsContextWithBytesAfterTheLine(LifetimeTest& t) {
  t.Open(TARN_KIND_TEXT);
  Events().on_record = [&t](tarn_handle, uint8_t*, uint32_t) {
    // Destroys the context while the library is still working through the receive buffer, which
    // holds "two" and an unfinished line. After the callback returns, the library must not touch
    // that connection or its buffer again.
    tarn_context_destroy(t.context_);
    return 0;
  };
  ASSERT_TRUE(tarntest::WriteAll(t.peer_, "one\ntwo\nthree and no line feed"));
  ASSERT_TRUE(PollUntil([&] { return !IsValid(t.handle_); }));
  // One record shows that reading stopped at the line being handled, and the empty list of closes
  // that destroying a context reports none.
  EXPECT_EQ(Events().records, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(Events().closes.empty());
}

void TextCallbackStopsTheLibrary(LifetimeTest& t) {
  t.Open(TARN_KIND_TEXT);
  Events().on_record = [](tarn_handle, uint8_t*, uint32_t) {
    // Stops the library from within its own poll. The poll has to notice this on return and leave
    // without looking at the connection tables.
    tarn_finish();
    return 0;
  };
  ASSERT_TRUE(tarntest::WriteAll(t.peer_, "one\ntwo\n"));
  ASSERT_TRUE(PollUntil([&] { return !Events().records.empty(); }));
  EXPECT_EQ(Events().records, (std::vector<std::string>{"one"}));
  // A poll on a stopped library does nothing and answers 0.
  EXPECT_EQ(tarn_poll(0), 0);
  EXPECT_FALSE(IsValid(t.handle_));
}

// The callback frees the record that the walk would visit next, and a connect takes that record
// back at the head of the walk: the connection being read must not be read again.
void RecordCallbackDestroysAnotherContextAndConnects(LifetimeTest& t) {
  t.OpenEarlier(TARN_KIND_BIN16);
  t.Open(TARN_KIND_BIN16);
  tarn_handle reconnected = tarn_null_handle;
  Events().on_record = [&t, &reconnected](tarn_handle, uint8_t*, uint32_t) {
    // The earlier connection is next in the walk, so freeing it removes the very record the loop
    // was going to step to.
    tarn_context_destroy(t.earlier_context_);
    const tarn_addr address = tarntest::LoopbackAddress(t.earlier_port_);
    // The connect goes to the listener of the destroyed connection but belongs to the context
    // being read, so it outlives the destroy above.
    reconnected = tarn_context_connect(t.context_, &address);
    return 0;
  };
  ASSERT_TRUE(tarntest::WriteAll(t.peer_, Bin16("go")));
  ASSERT_TRUE(PollUntil([&] { return !Events().records.empty(); }));
  // Further polls give a wrong second read of the same bytes the chance to show up as another
  // record.
  for (int i = 0; i < 5; ++i) tarn_poll(5);
  EXPECT_EQ(Events().records, (std::vector<std::string>{"go"}));
  EXPECT_TRUE(IsValid(t.handle_));
  EXPECT_TRUE(IsValid(reconnected));
  // Its record is in use again, yet the old handle must not pass for the new connection.
  EXPECT_FALSE(IsValid(t.earlier_));
  EXPECT_TRUE(Events().closes.empty());
  t.later_peer_ = tarntest::AcceptWithin(t.earlier_listener_, 2000);
  // The callback runs again for this record: it destroys a context that is already gone, which
  // must have no effect, and connects once more.
  ASSERT_TRUE(tarntest::WriteAll(t.peer_, Bin16("still open")));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 2; }));
}

void CloseCallbackDestroysItsContextAndConnects(LifetimeTest& t) {
  t.OpenEarlier(TARN_KIND_BIN16);
  t.Open(TARN_KIND_BIN16);
  tarn_handle reconnected = tarn_null_handle;
  Events().on_close = [&t, &reconnected](tarn_handle, int32_t) {
    // The context goes away while its connection's close is being reported, and the new one may
    // take its place in the table. The library must not go on with the old connection once the
    // callback returns.
    tarn_context_destroy(t.context_);
    const tarn_config config = tarntest::PlainConfig();
    t.context_ = tarn_context_create(&config);
    tarn_context_set_protocol(t.context_, TARN_KIND_BIN16, tarntest::RecordCallback);
    const tarn_addr address = tarntest::LoopbackAddress(t.port_);
    reconnected = tarn_context_connect(t.context_, &address);
  };
  close(t.peer_);
  // Marks the descriptor as closed, so that TearDown does not close a number that may by then
  // belong to another socket.
  t.peer_ = -1;
  ASSERT_TRUE(PollUntil([&] { return !Events().closes.empty(); }));
  for (int i = 0; i < 5; ++i) tarn_poll(5);
  EXPECT_TRUE(t.ClosedWith(t.handle_, TARN_CLOSE_BROKEN));
  // Destroying the context from the callback must not report the same close a second time.
  EXPECT_EQ(Events().closes.size(), 1u);
  EXPECT_TRUE(IsValid(reconnected));
  EXPECT_TRUE(IsValid(t.earlier_));
  // The earlier connection comes later in the walk, so a record arriving on it shows that the walk
  // survived the change.
  ASSERT_TRUE(tarntest::WriteAll(t.earlier_peer_, Bin16("earlier")));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 1; }));
  EXPECT_TRUE(IsValid(t.earlier_));
}

// After a stop and a start in the same second the next connection takes the same table index;
// a handle of the old run must not name it.
void HandleKeptAcrossAStopAndStart(LifetimeTest& t) {
  t.Open(TARN_KIND_BIN16);
  const tarn_handle old = t.handle_;
  tarn_finish();
  EXPECT_FALSE(IsValid(old));
  // The test clock has not moved, so the new run starts in the same second as the old one.
  ASSERT_EQ(tarn_init(8, 64), 1);
  const tarn_config config = tarntest::PlainConfig();
  t.context_ = tarn_context_create(&config);
  tarn_context_set_protocol(t.context_, TARN_KIND_BIN16, tarntest::RecordCallback);
  const tarn_addr address = tarntest::LoopbackAddress(t.port_);
  t.handle_ = tarn_context_connect(t.context_, &address);
  ASSERT_TRUE(IsValid(t.handle_));
  // With the same index and second, the serial has to tell the two handles apart. If its count
  // began again at 0 after a restart, the old handle would equal the new one.
  EXPECT_EQ(t.handle_.serial_index >> 16, old.serial_index >> 16);
  EXPECT_FALSE(IsValid(old));
  EXPECT_EQ(tarn_conn_write(old.second, old.serial_index, "x", 1), TARN_E_BAD_HANDLE);
}

void CallsAfterTheLibraryStopped(LifetimeTest& t) {
  t.Open(TARN_KIND_BIN16);
  tarn_finish();
  // The user still holds a handle and a context from before the stop. Calls with them must be
  // answered with an error or an empty result and must not reach freed memory.
  EXPECT_EQ(tarn_poll(0), 0);
  EXPECT_EQ(tarn_conn_write(t.handle_.second, t.handle_.serial_index, "x", 1), TARN_E_BAD_HANDLE);
  EXPECT_EQ(tarn_conn_shutdown(t.handle_.second, t.handle_.serial_index), TARN_E_BAD_HANDLE);
  EXPECT_EQ(tarn_conn_user_area(t.handle_.second, t.handle_.serial_index), nullptr);
  const tarn_addr address = tarntest::LoopbackAddress(t.port_);
  EXPECT_FALSE(IsValid(tarn_context_connect(t.context_, &address)));
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONTEXT);
  // Has no result to check; it must simply return for a context that went with the library.
  tarn_context_destroy(t.context_);
  const tarn_config config = tarntest::PlainConfig();
  EXPECT_EQ(tarn_context_create(&config), nullptr);
}

// A null record is refused whatever its length, also the NUL-terminated text form (length 0).
void NullRecordsAreRefused(LifetimeTest& t) {
  t.Open(TARN_KIND_TEXT);
  // The order matters: bin16 comes last and stays in force for the write at the end.
  for (uint32_t kind : {TARN_KIND_TEXT, TARN_KIND_RAW, TARN_KIND_BIN16}) {
    SCOPED_TRACE(kind);
    // The connection is already open, so this also relies on the context's current protocol being
    // used for the next write.
    tarn_context_set_protocol(t.context_, kind, tarntest::RecordCallback);
    // In text, length 0 asks for a search for the NUL, which would read through the null pointer
    // if that were not refused first.
    for (uint32_t length : {0u, 5u}) {
      tarn_set_error(0);
      EXPECT_EQ(tarn_conn_write(t.handle_.second, t.handle_.serial_index, nullptr, length), TARN_E_BAD_CONFIG);
      EXPECT_EQ(tarn_last_error(), TARN_E_BAD_CONFIG);
    }
  }
  EXPECT_TRUE(IsValid(t.handle_));
  // Takes 2 bytes of prefix and 2 of text. A refused record must leave no part of a prefix in
  // front of them.
  EXPECT_EQ(tarn_conn_write(t.handle_.second, t.handle_.serial_index, "ok", 2), 4);
  EXPECT_EQ(tarntest::ReadBytes(t.peer_, 4), Bin16("ok"));
}

void ShutdownCallsAfterTheClose(LifetimeTest& t) {
  t.Open(TARN_KIND_BIN16);
  Events().on_close = [](tarn_handle h, int32_t) {
    // The connection is still named while its close is reported, but it takes nothing more.
    EXPECT_EQ(tarn_conn_write(h.second, h.serial_index, "late", 4), TARN_E_SHUTDOWN);
  };
  ASSERT_EQ(tarn_conn_shutdown(t.handle_.second, t.handle_.serial_index), 0);
  tarntest::Advance(1);
  tarn_poll(0);
  ASSERT_FALSE(IsValid(t.handle_));
  // Once the close has been carried out the answer changes from the shutdown error to that for a
  // bad handle, as the record no longer belongs to this connection.
  EXPECT_EQ(tarn_conn_shutdown(t.handle_.second, t.handle_.serial_index), TARN_E_BAD_HANDLE);
  EXPECT_EQ(tarn_conn_write(t.handle_.second, t.handle_.serial_index, "x", 1), TARN_E_BAD_HANDLE);
  tarn_conn_set_timeout(t.handle_.second, t.handle_.serial_index, 5);
  EXPECT_EQ(tarn_last_error(), TARN_E_BAD_HANDLE);
  EXPECT_TRUE(t.ClosedWith(t.handle_, TARN_CLOSE_SHUTDOWN));
}

// A case runs only if it is listed here. The string becomes part of the gtest name, so it must be
// unique and made of letters and digits.
const LifetimeCase kCases[] = {
    {"TextCallbackDestroysItsContextWithBytesAfterTheLine", TextCallbackDestroysItsContextWithBytesAfterTheLine},
    {"TextCallbackStopsTheLibrary", TextCallbackStopsTheLibrary},
    {"RecordCallbackDestroysAnotherContextAndConnects", RecordCallbackDestroysAnotherContextAndConnects},
    {"CloseCallbackDestroysItsContextAndConnects", CloseCallbackDestroysItsContextAndConnects},
    {"HandleKeptAcrossAStopAndStart", HandleKeptAcrossAStopAndStart},
    {"CallsAfterTheLibraryStopped", CallsAfterTheLibraryStopped},
    {"NullRecordsAreRefused", NullRecordsAreRefused},
    {"ShutdownCallsAfterTheClose", ShutdownCallsAfterTheClose},
};

// gtest finds this function through the argument's namespace and uses it to print the parameter;
// without it the struct would appear as raw bytes.
void PrintTo(const LifetimeCase& c, std::ostream* out) { *out << c.name; }

// The fixture already derives from the gtest base class, so just the parameter interface is added.
// TestWithParam would bring in that base a second time.
class LifetimeTable : public LifetimeTest, public ::testing::WithParamInterface<LifetimeCase> {};

// gtest makes a new fixture for each parameter, so a case may stop the library or destroy contexts
// without disturbing the next one.
TEST_P(LifetimeTable, Case) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Tarn, LifetimeTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LifetimeCase>& info) { return info.param.name; });

}  // namespace
