// Record framing on the wire: what each kind puts on the socket and what it makes of the bytes
// that arrive, whole, split over many reads or joined in one.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "tarn/lib/framing.h"

namespace {

using tarntest::Events;
using tarntest::PlainLinkTest;
using tarntest::PollUntil;

// Keeps zero bytes, which a plain string literal would lose by ending at the first one. A value
// above 127 keeps its low eight bits, so 0xFF becomes the byte FF.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

class FramingTest : public PlainLinkTest {};

TEST_F(FramingTest, EachKindPutsItsWireFormOnTheSocket) {
  struct Case {
    uint32_t kind;
    int32_t taken;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {TARN_KIND_BIN16, 5, Bytes({0x00, 0x03}) + "abc"},
      {TARN_KIND_BIN32, 7, Bytes({0x00, 0x00, 0x00, 0x03}) + "abc"},
      {TARN_KIND_TEXT, 4, "abc\n"},
      {TARN_KIND_RAW, 3, "abc"},
      {TARN_KIND_RAW_COUNTED, 3, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Runs the fixture by hand to get a fresh link per kind within one test. SetUp has to follow,
    // since gtest calls TearDown once more after the body.
    TearDown();
    SetUp();
    Open(c.kind);
    // The result counts the framing too: 3 bytes of text make 5 with a two-byte prefix, 7 with a
    // four-byte one and 4 with the line feed.
    EXPECT_EQ(Write("abc"), c.taken);
    EXPECT_EQ(tarntest::Hex(tarntest::ReadBytes(peer_, c.wire.size())), tarntest::Hex(c.wire));
  }
}

TEST_F(FramingTest, TextOfLengthZeroIsTakenAsNulTerminated) {
  Open(TARN_KIND_TEXT);
  // Length 0 makes the library measure up to the NUL: 5 characters plus the added line feed give
  // 6.
  EXPECT_EQ(tarn_conn_write(handle_.second, handle_.serial_index, "hello", 0), 6);
  EXPECT_EQ(tarntest::ReadBytes(peer_, 6), "hello\n");
}

TEST_F(FramingTest, TextHoldingALineFeedIsRefusedAndNothingIsSent) {
  Open(TARN_KIND_TEXT);
  EXPECT_EQ(Write("one\ntwo"), TARN_E_TOO_LONG);
  EXPECT_EQ(tarn_last_error(), TARN_E_TOO_LONG);
  // A refused write must leave nothing behind. Had "one" stayed in the send buffer, the six bytes
  // read next would begin with it.
  EXPECT_EQ(Write("three"), 6);
  EXPECT_EQ(tarntest::ReadBytes(peer_, 6), "three\n");
}

struct ReceiveCase {
  const char* name;
  uint32_t kind;
  std::string wire;
  std::vector<std::string> records;
};

std::vector<ReceiveCase> ReceiveCases() {
  // The empty records matter: in bin16 the prefix 0 0 still yields a record, and in text a lone CR
  // LF yields "". The CR before a line feed is not part of the line.
  return {
      {"bin16", TARN_KIND_BIN16, Bytes({0, 3}) + "abc" + Bytes({0, 0}) + Bytes({0, 2}) + "de", {"abc", "", "de"}},
      {"bin32", TARN_KIND_BIN32, Bytes({0, 0, 0, 2}) + "xy" + Bytes({0, 0, 0, 1}) + "z", {"xy", "z"}},
      {"text", TARN_KIND_TEXT, "ab\r\ncd\n\r\n", {"ab", "cd", ""}},
  };
}

TEST_F(FramingTest, RecordsArriveWholeWhenJoinedInOneRead) {
  for (const ReceiveCase& c : ReceiveCases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(c.kind);
    ASSERT_TRUE(tarntest::WriteAll(peer_, c.wire));
    // Waiting for at least the expected count lets surplus records end the wait too; the
    // comparison below then reports them.
    EXPECT_TRUE(PollUntil([&] { return Events().records.size() >= c.records.size(); }));
    EXPECT_EQ(Events().records, c.records);
  }
}

TEST_F(FramingTest, RecordsArriveWholeWhenSplitOverManyReads) {
  for (const ReceiveCase& c : ReceiveCases()) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Open(c.kind);
    for (char byte : c.wire) {
      // Sending single bytes with polls between them also splits the length prefixes and the CR LF
      // pairs, so the parser must keep its place between reads.
      ASSERT_TRUE(tarntest::WriteAll(peer_, std::string(1, byte)));
      tarn_poll(10);
      tarn_poll(10);
    }
    EXPECT_TRUE(PollUntil([&] { return Events().records.size() >= c.records.size(); }));
    EXPECT_EQ(Events().records, c.records);
  }
}

TEST_F(FramingTest, TextLinesAreNulTerminatedAndAnUnfinishedLineWaits) {
  Open(TARN_KIND_TEXT);
  std::vector<bool> terminated;
  Events().on_record = [&](tarn_handle, uint8_t* data, uint32_t length) {
    // Reads one byte past the record, which text framing allows because it puts a NUL there in
    // place of the line end.
    terminated.push_back(data[length] == 0);
    return 0;
  };
  ASSERT_TRUE(tarntest::WriteAll(peer_, "ab\r\ncd\nef"));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 2; }));
  EXPECT_EQ(Events().records, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(terminated, (std::vector<bool>{true, true}));
  ASSERT_TRUE(tarntest::WriteAll(peer_, "\n"));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 3; }));
  EXPECT_EQ(Events().records.back(), "ef");
}

TEST_F(FramingTest, RawCountedKeepsWhatTheCallbackDidNotUse) {
  Open(TARN_KIND_RAW_COUNTED);
  // Bytes used per call. "abc" with 0 keeps all three; "def" joins them as "abcdef" and 2 leaves
  // "cdef"; "g" makes "cdefg", where 100 exceeds the 5 held and empties the buffer. So "h" comes
  // alone.
  std::vector<int32_t> answers = {0, 2, 100};
  size_t call = 0;
  // The index stops at the last answer, so the fourth call gets 100 again.
  Events().on_record = [&](tarn_handle, uint8_t*, uint32_t) { return answers[std::min(call++, answers.size() - 1)]; };
  ASSERT_TRUE(tarntest::WriteAll(peer_, "abc"));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 1; }));
  ASSERT_TRUE(tarntest::WriteAll(peer_, "def"));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 2; }));
  ASSERT_TRUE(tarntest::WriteAll(peer_, "g"));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 3; }));
  EXPECT_EQ(Events().records, (std::vector<std::string>{"abc", "abcdef", "cdefg"}));
  ASSERT_TRUE(tarntest::WriteAll(peer_, "h"));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 4; }));
  EXPECT_EQ(Events().records.back(), "h");
}

TEST_F(FramingTest, Bin16TakesRecordsUpTo65535Bytes) {
  // Both buffers must hold the largest record with its prefix, 65535 + 2 = 65537 bytes.
  tarn_config config = tarntest::PlainConfig(70000, 70000);
  Open(TARN_KIND_BIN16, config);
  const std::string largest(65535, 'L');
  EXPECT_EQ(Write(largest), 65537);
  // One byte more no longer fits a 16-bit length, so the length error is expected and not the one
  // for a full buffer.
  EXPECT_EQ(Write(std::string(65536, 'X')), TARN_E_TOO_LONG);
  EXPECT_EQ(tarn_last_error(), TARN_E_TOO_LONG);
  const std::string wire = tarntest::ReadBytes(peer_, 65537, 5000);
  ASSERT_EQ(wire.size(), 65537u);
  EXPECT_EQ(wire.substr(0, 2), Bytes({0xFF, 0xFF}));
  EXPECT_EQ(wire.substr(2), largest);

  // The bytes just sent come back as input, so one record checks both directions.
  ASSERT_TRUE(tarntest::WriteAll(peer_, wire));
  ASSERT_TRUE(PollUntil([&] { return Events().records.size() == 1; }, 5000));
  EXPECT_EQ(Events().records[0], largest);
}

TEST_F(FramingTest, ARecordThatCanNeverFitClosesWithReason1) {
  Open(TARN_KIND_BIN16, tarntest::PlainConfig(64, 64));
  // The prefix announces 100 bytes, 102 with itself, but the receive buffer holds 64. Waiting for
  // the rest could not end, so the connection must close.
  ASSERT_TRUE(tarntest::WriteAll(peer_, Bytes({0, 100}) + std::string(100, 'z')));
  EXPECT_EQ(WaitClosed(), TARN_CLOSE_BROKEN);
  EXPECT_TRUE(Events().records.empty());
}

TEST_F(FramingTest, Bin32LengthAbove31BitsFailsTheParserAtOnce) {
  Open(TARN_KIND_BIN32);
  // The length is 2^31, one above the largest allowed. No body follows, so the four prefix bytes
  // alone must cause the close.
  ASSERT_TRUE(tarntest::WriteAll(peer_, Bytes({0x80, 0, 0, 0})));
  EXPECT_EQ(WaitClosed(), TARN_CLOSE_PARSER);
}

TEST_F(FramingTest, ARefusedRecordClosesWithReason6) {
  Open(TARN_KIND_BIN16);
  Events().on_record = [](tarn_handle, uint8_t*, uint32_t) { return -5; };
  ASSERT_TRUE(tarntest::WriteAll(peer_, Bytes({0, 1}) + "q"));
  EXPECT_EQ(WaitClosed(), TARN_CLOSE_PARSER);
}

TEST_F(FramingTest, NoRoomInTheSendBufferIsMinus113AndLeavesItUsable) {
  Open(TARN_KIND_RAW, tarntest::PlainConfig(64, 16));
  // 17 bytes into a 16-byte buffer are refused whole; the next write fills it exactly, which shows
  // that no part was kept.
  EXPECT_EQ(Write(std::string(17, 'n')), TARN_E_NO_ROOM);
  EXPECT_EQ(Write("0123456789abcdef"), 16);
  EXPECT_EQ(tarntest::ReadBytes(peer_, 16), "0123456789abcdef");
}

TEST_F(FramingTest, ACommittedTextOfLengthZeroMustEndInsideTheSendBuffer) {
  Open(TARN_KIND_TEXT, tarntest::PlainConfig(64, 16));
  tarn_conn* conn = tarn_conn_lookup(handle_.second, handle_.serial_index);
  tarn_buffer* buffer = tarn_conn_send_buffer(conn);
  // Fills the free space with non-zero bytes, so the search for a NUL has to stop at the buffer's
  // end.
  std::memset(buffer->write, 'x', tarn_buffer_room(buffer));
  EXPECT_EQ(tarn_commit_text(conn, 0), TARN_E_TOO_LONG);
  EXPECT_EQ(tarn_buffer_held(buffer), 0u);
  // Copies the NUL as well. The line feed takes its place, so the commit returns 3.
  std::memcpy(buffer->write, "hi", 3);
  EXPECT_EQ(tarn_commit_text(conn, 0), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->read), 3), "hi\n");
}

}  // namespace
