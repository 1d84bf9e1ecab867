// CXvdStreamDecoder: the call pattern a download job relies on, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/xvd_decoder.h"
#include "install/xvd_fixtures.h"
#include "install/xvd_recording_receiver.h"

using xvdtest::Bytes;
using xvdtest::Call;
using xvdtest::Container;
using xvdtest::ContainerOf;
using xvdtest::GameLikeData;
using xvdtest::RecordingReceiver;

namespace {

// Feeds whole, cut and damaged containers to CXvdStreamDecoder and checks what comes back on two
// paths. The return value of Decode tells of a refused header, -2 with no receiver call, while a
// broken stream still returns 0 and shows up as OnError. RecordingReceiver::Feed numbers each
// Decode call and stamps that number on the receiver calls made during it, which lets the tests
// check deliveries chunk by chunk. kBlock, 524288 bytes, is the most that one OnData may carry.
constexpr DWORD kBlock = 0x80000;

// Every Decode call must end with exactly one OnData (of at most a block), optionally followed by
// OnEnd; the OnData calls before it must be full blocks.
void ExpectBlockPatternPerChunk(const RecordingReceiver& r) {
  // Numbers start at 1 because Feed counts up before it calls Decode. Calls made on the decoder
  // directly are not counted, so this check fits only receivers driven through Feed.
  for (size_t call = 1; call <= r.decodeCall; ++call) {
    std::vector<Call> mine;
    std::copy_if(r.calls.begin(), r.calls.end(), std::back_inserter(mine),
                 [call](const Call& c) { return c.decodeCall == call; });
    SCOPED_TRACE(call);
    ASSERT_FALSE(mine.empty());
    size_t last = mine.size() - 1;
    if (mine[last].kind == Call::kEnd) {
      // An end may not come alone: it needs a delivery before it in the same Decode call. The
      // assertion also keeps the unsigned index from wrapping below zero.
      ASSERT_GE(last, 1u);
      --last;
    }
    ASSERT_EQ(mine[last].kind, Call::kData);
    EXPECT_LE(mine[last].count, kBlock);
    for (size_t i = 0; i < last; ++i) {
      EXPECT_EQ(mine[i].kind, Call::kData);
      EXPECT_EQ(mine[i].count, kBlock);
    }
  }
}

}  // namespace

TEST(XvdStreamDecoder, FirstChunkOf11BytesIsRefusedAndTheHeaderStillAwaited) {
  const Bytes container = ContainerOf(GameLikeData(1000));
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  EXPECT_EQ(decoder.Decode(container.data(), 11), -2);
  EXPECT_TRUE(r.calls.empty());
  // The container is sent again from its first byte, so this passes only if the 11 refused bytes
  // were not kept.
  EXPECT_EQ(decoder.Decode(container.data(), static_cast<UINT>(container.size())), 0);
  EXPECT_EQ(r.output, GameLikeData(1000));
  EXPECT_EQ(r.Count(Call::kEnd), 1u);
}

TEST(XvdStreamDecoder, FirstChunkWithoutMagicIsRefused) {
  Bytes container = ContainerOf(GameLikeData(1000));
  // The magic is stored low byte first, as 4D 57 43 1A, so this changes only its highest byte.
  container[3] = 0x1B;
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  EXPECT_EQ(decoder.Decode(container.data(), static_cast<UINT>(container.size())), -2);
  // A null pointer with no bytes gets the same refusal while the header is still awaited.
  EXPECT_EQ(decoder.Decode(nullptr, 0), -2);
  EXPECT_TRUE(r.calls.empty());
}

TEST(XvdStreamDecoder, HeaderAloneDeliversZeroBytes) {
  const Bytes data = GameLikeData(5000);
  const Bytes container = ContainerOf(data);
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  r.Feed(decoder, Bytes(container.begin(), container.begin() + 12), 12, 12);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].kind, Call::kData);
  EXPECT_EQ(r.calls[0].count, 0u);
  // The chunk size is larger than what is left, so the whole stream arrives in one Decode call.
  r.Feed(decoder, Bytes(container.begin() + 12, container.end()), 100000, 100000);
  EXPECT_EQ(r.output, data);
  EXPECT_EQ(r.calls.back().kind, Call::kEnd);
}

TEST(XvdStreamDecoder, LargePartInDownloadChunksArrivesWholeInBlocks) {
  const Bytes data = GameLikeData(3 * 512 * 1024, 42);
  const Bytes container = ContainerOf(data);
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  // The first chunk is the header alone, so the stream itself starts with the second Decode call.
  const std::vector<int> results = r.Feed(decoder, container, 12, 100000);
  EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](int v) { return v == 0; }));
  EXPECT_EQ(r.output, data);
  EXPECT_EQ(r.Count(Call::kEnd), 1u);
  EXPECT_EQ(r.calls.back().kind, Call::kEnd);
  EXPECT_EQ(r.Count(Call::kError), 0u);
  for (const Call& c : r.calls) EXPECT_LE(c.count, kBlock);
  ExpectBlockPatternPerChunk(r);
}

TEST(XvdStreamDecoder, HighlyCompressibleChunkFillsSeveralBlocks) {
  const Bytes data(5 * kBlock + 17, 'a');
  const Bytes container = ContainerOf(data);
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  r.Feed(decoder, container, container.size(), container.size());
  EXPECT_EQ(r.output, data);
  // 5 * 524288 + 17 bytes make five full blocks and a last delivery of 17 bytes.
  EXPECT_EQ(r.Count(Call::kData), 6u);
  ExpectBlockPatternPerChunk(r);
}

TEST(XvdStreamDecoder, OutputExactlyOneBlockInOneChunk) {
  const Bytes data = GameLikeData(kBlock, 9);
  const Bytes container = ContainerOf(data);
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  r.Feed(decoder, container, container.size(), container.size());
  EXPECT_EQ(r.output, data);
  EXPECT_EQ(r.Count(Call::kEnd), 1u);
  // With the output ending right on a block boundary, the pattern allows either a full block or an
  // extra delivery of zero bytes just before the end.
  ExpectBlockPatternPerChunk(r);
}

TEST(XvdStreamDecoder, OneByteChunksDecodeAndEachEndsWithOneDelivery) {
  const Bytes data = GameLikeData(3000, 5);
  const Bytes container = ContainerOf(data);
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  r.Feed(decoder, container, 12, 1);
  EXPECT_EQ(r.output, data);
  EXPECT_EQ(r.Count(Call::kEnd), 1u);
  // 3000 bytes never fill a block, so there is no extra delivery in between, and the number of
  // OnData calls equals the number of Decode calls, including those that yield no output.
  EXPECT_EQ(r.Count(Call::kData), r.decodeCall);
}

TEST(XvdStreamDecoder, EveryCallCarriesThePointerSizedCookie) {
  RecordingReceiver r;
  // An address uses the full width of UINT_PTR, so a cookie cut to 32 bits on a 64-bit platform
  // would normally fail the comparison.
  const UINT_PTR cookie = reinterpret_cast<UINT_PTR>(&r);
  static_assert(sizeof(UINT_PTR) == sizeof(void*));
  CXvdStreamDecoder decoder(&r, cookie);
  Bytes container = ContainerOf(GameLikeData(2000));
  r.Feed(decoder, container, container.size(), container.size());
  // The second decoder shares the receiver, so one list holds data, end and error calls, and the
  // loop below checks the cookie on all three kinds.
  CXvdStreamDecoder failing(&r, cookie);
  container[12] ^= 1;
  r.Feed(failing, container, container.size(), container.size());
  ASSERT_EQ(r.Count(Call::kError), 1u);
  for (const Call& c : r.calls) EXPECT_EQ(c.cookie, cookie);
}

TEST(XvdStreamDecoder, CorruptStreamReportsDataError) {
  const Bytes data = GameLikeData(200000, 3);
  Bytes container = ContainerOf(data);
  container[12] ^= 0x01;  // zlib header check
  Bytes badChecksum = ContainerOf(data);
  // The last byte belongs to the Adler-32 checksum that closes a zlib stream, so here the
  // compressed data is intact and only the final check fails.
  badChecksum.back() ^= 0x80;
  for (const Bytes* bytes : {&container, &badChecksum}) {
    RecordingReceiver r;
    CXvdStreamDecoder decoder(&r, 0);
    const std::vector<int> results = r.Feed(decoder, *bytes, 12, 100000);
    EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](int v) { return v == 0; }));
    // Feed goes on with the remaining chunks after a failure, so the number of reports is left
    // open, but each must carry the same code.
    ASSERT_GE(r.Count(Call::kError), 1u);
    for (const Call& c : r.calls) {
      if (c.kind == Call::kError) {
        EXPECT_EQ(c.code, Z_DATA_ERROR);
      }
    }
    EXPECT_EQ(r.Count(Call::kEnd), 0u);
  }
}

TEST(XvdStreamDecoder, PresetDictionaryIsADataErrorNotALoop) {
  const Bytes data = GameLikeData(10000);
  const Bytes container =
      Container(xvdtest::ZlibCompressWithDictionary(data, "quest item npc"), static_cast<std::uint32_t>(data.size()));
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  // For such a stream inflate answers Z_NEED_DICT, which is not a negative error code. The decoder
  // has to turn it into a data error and stop, since asking again without a dictionary makes no
  // progress.
  EXPECT_EQ(decoder.Decode(container.data(), static_cast<UINT>(container.size())), 0);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].kind, Call::kError);
  EXPECT_EQ(r.calls[0].code, Z_DATA_ERROR);
}

TEST(XvdStreamDecoder, BytesAfterTheStreamEndAreIgnored) {
  const Bytes data = GameLikeData(4000);
  Bytes container = ContainerOf(data);
  container.insert(container.end(), {1, 2, 3, 4, 5});
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  // The first chunk holds the whole stream and three of the five extra bytes, and the second holds
  // the other two. Neither these nor the 300 bytes sent afterwards may cause output or a second
  // end.
  r.Feed(decoder, container, container.size() - 2, 100);
  const Bytes more = GameLikeData(300);
  EXPECT_EQ(decoder.Decode(more.data(), static_cast<UINT>(more.size())), 0);
  EXPECT_EQ(r.output, data);
  EXPECT_EQ(r.Count(Call::kEnd), 1u);
  EXPECT_EQ(r.calls.back().kind, Call::kEnd);
}

TEST(XvdStreamDecoder, ChunkWithoutOutputStillDeliversZeroBytes) {
  const Bytes container = ContainerOf(GameLikeData(4000));
  RecordingReceiver r;
  CXvdStreamDecoder decoder(&r, 0);
  r.Feed(decoder, Bytes(container.begin(), container.begin() + 13), 13, 13);  // header and one zlib byte
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].kind, Call::kData);
  // One byte is only half of zlib's two-byte header, so nothing can be decoded yet, but the
  // delivery is still made.
  EXPECT_EQ(r.calls[0].count, 0u);
}

// The length passed in decides, not the size of the buffer behind it: the same container is
// accepted with 12 and rejected with 11.
TEST(XvdStreamDecoder, CheckHeaderNeedsTwelveBytesAndTheMagic) {
  const Bytes container = ContainerOf(GameLikeData(10));
  EXPECT_TRUE(CXvdStreamDecoder::CheckHeader(container.data(), 12));
  EXPECT_FALSE(CXvdStreamDecoder::CheckHeader(container.data(), 11));
  EXPECT_FALSE(CXvdStreamDecoder::CheckHeader(nullptr, 12));
  Bytes other = container;
  other[0] = 0x4E;
  EXPECT_FALSE(CXvdStreamDecoder::CheckHeader(other.data(), static_cast<UINT>(other.size())));
}
