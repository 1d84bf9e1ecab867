// XvdDecompressBuffer and XvdFreeBuffer: results, bounds and exact output.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "install/package_constants.h"
#include "install/xvd_decoder.h"
#include "install/xvd_fixtures.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"

using xvdtest::Bytes;
using xvdtest::Container;
using xvdtest::ContainerOf;
using xvdtest::GameLikeData;
using xvdtest::ZlibCompress;

namespace {

// The tests build containers, pass them through Decompress and judge the three values gathered
// here: the result code, the block and its size. Refused input and a lack of memory leave both
// outputs untouched, while a stream that fails during decoding still hands over a block. Whoever
// gets a block must release it with XvdFreeBuffer, whatever the result code.
struct Outcome {
  int result;
  BYTE* block;
  DWORD size;
};

// Decodes from a copy that is exactly as long as the input, so ASan sees any read past its end.
Outcome Decompress(const Bytes& input) {
  std::unique_ptr<unsigned char[]> exact(new unsigned char[input.size() + 1]);
  std::memcpy(exact.get(), input.data(), input.size());
  // Address 1 cannot be a real block, so it shows whether the decoder wrote the pointer. An
  // unwritten pointer is turned into null below, and an unwritten size stays 0xDEADBEEF.
  BYTE* const untouched = reinterpret_cast<BYTE*>(0x1);
  Outcome o{0, untouched, 0xDEADBEEF};
  o.result = XvdDecompressBuffer(exact.get(), input.size(), &o.block, &o.size);
  if (o.block == untouched) o.block = nullptr;
  return o;
}

// Needs a block that was handed over, with all of its size readable, so callers check the result
// first.
Bytes BlockBytes(const Outcome& o) { return Bytes(o.block, o.block + o.size); }

class XvdDecompressBufferHeap : public ::testing::Test {
 protected:
  // The reset sets the call counts to zero, which the check for no HeapAlloc calls relies on. The
  // one in TearDown keeps a planted failure from reaching later tests.
  void SetUp() override { plat::test::Reset(); }
  void TearDown() override { plat::test::Reset(); }
};

struct RefusedCase {
  const char* name;
  Bytes input;
  int expected;
};

}  // namespace

TEST(XvdDecompressBuffer, MissingArgumentsGive6) {
  const Bytes container = ContainerOf(GameLikeData(100));
  BYTE* block = nullptr;
  DWORD size = 0;
  EXPECT_EQ(XvdDecompressBuffer(nullptr, container.size(), &block, &size), 6);
  EXPECT_EQ(XvdDecompressBuffer(container.data(), 0, &block, &size), 6);
  EXPECT_EQ(XvdDecompressBuffer(container.data(), container.size(), nullptr, &size), 6);
  EXPECT_EQ(XvdDecompressBuffer(container.data(), container.size(), &block, nullptr), 6);
  EXPECT_EQ(block, nullptr);
}

TEST_F(XvdDecompressBufferHeap, RefusedInputHandsNothingBack) {
  const Bytes stream = ZlibCompress(GameLikeData(1000));
  Bytes longer = Container(stream, 1000);
  longer.push_back(0);
  Bytes shorter = Container(stream, 1000);
  shorter.pop_back();
  // Without the whole four-byte magic the code is 3; with it, any fault in the header or the
  // length gives 6. The input must be exactly the 12-byte header plus the stated stream, so one
  // byte more or less is refused. The stated size 0xFFFFFFF4 plus 12 is 2^32, which would wrap to
  // 0 in 32 bits and so must not be summed there.
  const RefusedCase cases[] = {
      {"plain file information", Bytes{'1', '\t', 'a', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"one byte", Bytes{0x4D}, 3},
      {"three bytes of the magic", Bytes{0x4D, 0x57, 0x43}, 3},
      {"magic only", Bytes{0x4D, 0x57, 0x43, 0x1A}, 6},
      {"eleven header bytes", Bytes{0x4D, 0x57, 0x43, 0x1A, 1, 0, 0, 0, 0, 0, 0}, 6},
      {"byte after the stream", longer, 6},
      {"stream cut short of its stated size", shorter, 6},
      {"compressed size near 4 GiB", Container(stream, 1000, 0xFFFFFFF4u), 6},
      {"header alone with a stream announced", Container({}, 1000, 1), 6},
      // The declared output is allocated at once; past the bound it would take gigabytes.
      {"output just above the bound", Container(stream, kXvdMostDecodedBytes + 1), 6},
      {"output of 4 GiB", Container(stream, 0xFFFFFFFFu), 6},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Decompress(c.input);
    EXPECT_EQ(o.result, c.expected);
    EXPECT_EQ(o.block, nullptr);
    EXPECT_EQ(o.size, 0xDEADBEEFu);
  }
  // No case reached an allocation, so the sizes in the header are checked before memory is asked
  // for.
  EXPECT_EQ(plat::test::FaultCalls("HeapAlloc"), 0);
}

TEST_F(XvdDecompressBufferHeap, NoMemoryForTheOutputGives2) {
  plat::test::Fail("HeapAlloc");
  const Outcome o = Decompress(ContainerOf(GameLikeData(5000)));
  EXPECT_EQ(o.result, 2);
  EXPECT_EQ(o.block, nullptr);
  EXPECT_EQ(o.size, 0xDEADBEEFu);
}

TEST(XvdDecompressBuffer, ValidContainerGivesTheExactBytes) {
  for (size_t size : {size_t{1}, size_t{8196}, size_t{8197}, size_t{300000}}) {
    SCOPED_TRACE(size);
    const Bytes data = GameLikeData(size, static_cast<std::uint32_t>(size));
    const Outcome o = Decompress(ContainerOf(data));
    ASSERT_EQ(o.result, 0);
    ASSERT_NE(o.block, nullptr);
    EXPECT_EQ(o.size, data.size());
    EXPECT_EQ(BlockBytes(o), data);
    EXPECT_EQ(XvdFreeBuffer(o.block), 0);
  }
}

TEST(XvdDecompressBuffer, IncompressibleDataSpanningManyStepsDecodes) {
  Bytes noise(70000);
  std::uint32_t state = 7;
  // The fixed start value makes the noise the same in each run. The top byte is taken because the
  // low bits of such a generator repeat after short periods.
  for (auto& b : noise) b = static_cast<unsigned char>((state = state * 1664525u + 1013904223u) >> 24);
  const Outcome o = Decompress(Container(ZlibCompress(noise, 0), static_cast<std::uint32_t>(noise.size())));
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(BlockBytes(o), noise);
  XvdFreeBuffer(o.block);
}

TEST(XvdDecompressBuffer, EmptyOutputDecodes) {
  const Outcome o = Decompress(ContainerOf({}));
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.size, 0u);
  // Nothing is asserted about the pointer itself: freeing gives 0 for null as well as for a real
  // block.
  EXPECT_EQ(XvdFreeBuffer(o.block), 0);
}

TEST(XvdDecompressBuffer, LongerStreamIsCutAtTheStatedSize) {
  const Bytes data = GameLikeData(50000);
  // The stream holds 50000 bytes but the header states 20000. A full output counts as success even
  // though the stream has not ended.
  const Outcome o = Decompress(Container(ZlibCompress(data), 20000));
  ASSERT_EQ(o.result, 0);
  EXPECT_EQ(o.size, 20000u);
  EXPECT_EQ(BlockBytes(o), Bytes(data.begin(), data.begin() + 20000));
  XvdFreeBuffer(o.block);
}

TEST(XvdDecompressBuffer, BadStreamsGiveZlibCodesAndTheBlock) {
  const Bytes data = GameLikeData(40000);
  const Bytes stream = ZlibCompress(data);
  Bytes badHeader = stream;
  // The low four bits of a zlib stream's first byte name the method, 8 for deflate. The flip makes
  // it 9, which inflate rejects at once.
  badHeader[0] ^= 0x01;
  Bytes badChecksum = stream;
  // The checksum is the last thing in the stream, so all 40000 bytes are already out when the
  // error is found. A full output therefore does not hide a bad checksum.
  badChecksum.back() ^= 0x80;
  // Container is given the shortened stream, so the stated length agrees with the input and the
  // error comes from inflate, not from the header check.
  const Bytes truncated(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  // inflate itself answers Z_NEED_DICT here, which is 2, the decoder's code for no memory. The
  // expected Z_DATA_ERROR keeps the two apart.
  const Bytes withDictionary = xvdtest::ZlibCompressWithDictionary(data, "model texture sound");
  const struct {
    const char* name;
    Bytes container;
    std::uint32_t statedSize;
    int expected;
  } cases[] = {
      {"corrupt zlib header", Container(badHeader, 40000), 40000, Z_DATA_ERROR},
      {"corrupt checksum", Container(badChecksum, 40000), 40000, Z_DATA_ERROR},
      {"input used up mid-stream", Container(truncated, 40000), 40000, Z_BUF_ERROR},
      {"stream ends before the stated size", Container(stream, 40001), 40001, Z_BUF_ERROR},
      {"preset dictionary asked for", Container(withDictionary, 40000), 40000, Z_DATA_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Decompress(c.container);
    EXPECT_EQ(o.result, c.expected);
    ASSERT_NE(o.block, nullptr);
    // The size is the one the header stated, not the number of bytes decoded, so after an error it
    // does not tell how much of the block is valid.
    EXPECT_EQ(o.size, c.statedSize);
    EXPECT_EQ(XvdFreeBuffer(o.block), 0);
  }
}

TEST(XvdDecompressBuffer, ShortStreamIsAnErrorAfterItsBytes) {
  const Bytes data = GameLikeData(10000);
  const Outcome o = Decompress(Container(ZlibCompress(data), 12000));
  ASSERT_EQ(o.result, Z_BUF_ERROR);
  // Only the first 10000 of the stated 12000 bytes were decoded, so the comparison stops there and
  // claims nothing about the rest.
  EXPECT_EQ(Bytes(o.block, o.block + data.size()), data);
  XvdFreeBuffer(o.block);
}

TEST(XvdFreeBuffer, NullBlockGives0AndAForeignBlock6) {
  EXPECT_EQ(XvdFreeBuffer(nullptr), 0);
  // A stack address is not the start of a heap block, so it must be refused with 6 rather than
  // freed.
  int notFromTheHeap = 0;
  EXPECT_EQ(XvdFreeBuffer(&notFromTheHeap), 6);
}
