// Diffie-Hellman operations and the limits of the big-number memory.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <vector>

#include "tarn/lib/dh.h"
#include "tarn_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tarntest::TarnTest;

// Releases the numbers of a parameter record on every way out of a test, so they return to the
// pool. The constructor already calls the free function on the zeroed record, and loading starts
// from the state this leaves.
struct DhRecord {
  tarn_dh dh{};
  DhRecord() { tarn_dh_free(&dh); }
  ~DhRecord() { tarn_dh_free(&dh); }
};

// The value must fit into the fixed array of the record, as nothing here checks its size.
tarn_bytes BytesRecord(const Bytes& value) {
  tarn_bytes out{};
  out.length = static_cast<uint32_t>(value.size());
  std::copy(value.begin(), value.end(), out.data);
  return out;
}

// Gives the big-endian number moved by a small amount, for values just beside the modulus. The
// result has no leading zero bytes.
Bytes Offset(const Bytes& number, long delta) {
  BIGNUM* n = BN_bin2bn(number.data(), static_cast<int>(number.size()), nullptr);
  if (delta >= 0)
    BN_add_word(n, static_cast<BN_ULONG>(delta));
  else
    BN_sub_word(n, static_cast<BN_ULONG>(-delta));
  Bytes out(static_cast<size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, out.data());
  BN_free(n);
  return out;
}

class DhTest : public TarnTest {
 protected:
  // Loads the modulus with generator 2. The loader returns the number of bytes it used, which must
  // be the whole block.
  void Load(DhRecord& record, const Bytes& p) {
    const Bytes block = tarntest::ParamBlock(p, {2});
    ASSERT_EQ(tarn_dh_load_params(&record.dh, block.data(), static_cast<uint32_t>(block.size())),
              static_cast<int32_t>(block.size()));
  }
};

TEST_F(DhTest, ShortParameterBlocksAreRefused) {
  DhRecord record;
  const uint8_t one[] = {0x00};
  EXPECT_EQ(tarn_dh_load_params(&record.dh, one, 1), 0);
  // The first two bytes announce at least 127 bytes in either byte order, but only 98 follow.
  // Short input gives 0, unlike the -1 returned when memory runs out.
  Bytes announced = {127, 0};
  announced.resize(100, 0x55);
  EXPECT_EQ(tarn_dh_load_params(&record.dh, announced.data(), 100), 0);
}

TEST_F(DhTest, KeyPairHasAPrivateValueOfOneBitLessThanTheModulus) {
  DhRecord record;
  Load(record, tarntest::Prime1024());
  tarn_bytes pub{}, priv{};
  ASSERT_EQ(tarn_dh_generate_key(&record.dh, &pub, &priv), 1);
  EXPECT_EQ(priv.length, 128u);
  EXPECT_EQ(priv.data[0] & 0xC0, 0x40);  // bit 1022 set, bit 1023 clear
  // A public value can be shorter than the modulus, because it may happen to begin with zero
  // bytes.
  EXPECT_LE(pub.length, 128u);
  tarn_bytes pub2{}, priv2{};
  ASSERT_EQ(tarn_dh_generate_key(&record.dh, &pub2, &priv2), 1);
  // A second call on the same parameters must draw a new private value.
  EXPECT_FALSE(priv.length == priv2.length && std::equal(priv.data, priv.data + priv.length, priv2.data));
}

TEST_F(DhTest, BothSidesAgreeOnTheSecret) {
  DhRecord record;
  Load(record, tarntest::Prime1024());
  tarn_bytes pub_a{}, priv_a{}, pub_b{}, priv_b{}, secret_a{}, secret_b{};
  ASSERT_EQ(tarn_dh_generate_key(&record.dh, &pub_a, &priv_a), 1);
  ASSERT_EQ(tarn_dh_generate_key(&record.dh, &pub_b, &priv_b), 1);
  // Each side combines its own private value with the other's public one, and both arrive at the
  // same power of the generator.
  ASSERT_EQ(tarn_dh_compute_secret(&record.dh, &pub_b, &priv_a, &secret_a), 1);
  ASSERT_EQ(tarn_dh_compute_secret(&record.dh, &pub_a, &priv_b, &secret_b), 1);
  ASSERT_EQ(secret_a.length, secret_b.length);
  EXPECT_TRUE(std::equal(secret_a.data, secret_a.data + secret_a.length, secret_b.data));
}

TEST_F(DhTest, PublicValuesOutsideTheOpenRangeAreRefused) {
  const Bytes p = tarntest::Prime1024();
  DhRecord record;
  Load(record, p);
  tarn_bytes pub{}, priv{}, secret{};
  ASSERT_EQ(tarn_dh_generate_key(&record.dh, &pub, &priv), 1);
  struct Case {
    Bytes y;
    uint32_t flags;
  };
  // Accepted values run from 2 to p - 2. 0 and 1 give flag 1, while p - 1, p and p + 7 give flag
  // 2.
  const std::vector<Case> cases = {
      {{0x00}, 1}, {{0x01}, 1}, {Offset(p, -1), 2}, {p, 2}, {Offset(p, 7), 2}, {Offset(p, -2), 0}, {{0x02}, 0},
  };
  for (const Case& c : cases) {
    tarn_bn y{BN_bin2bn(c.y.data(), static_cast<int>(c.y.size()), nullptr), TARN_NONE};
    // Starts from a value that no case expects, so a check that leaves the flags unwritten is
    // noticed.
    uint32_t flags = 99;
    // The check returns 1 for refused values as well, because that only says it could be carried
    // out. The verdict is in the flags, and computing the secret turns it into a result of 0.
    EXPECT_EQ(tarn_dh_check_public(&record.dh, &y, &flags), 1);
    EXPECT_EQ(flags, c.flags) << tarntest::Hex(c.y);
    BN_free(y.value);
    const tarn_bytes peer = BytesRecord(c.y);
    EXPECT_EQ(tarn_dh_compute_secret(&record.dh, &peer, &priv, &secret), c.flags == 0 ? 1 : 0);
  }
}

TEST_F(DhTest, TheMinimumModulusRuleWantsAnOddModulusOfEnoughBits) {
  DhRecord record;
  Load(record, tarntest::Prime1024());
  EXPECT_TRUE(tarn_dh_modulus_acceptable(&record.dh, 1024));
  EXPECT_FALSE(tarn_dh_modulus_acceptable(&record.dh, 1025));
  DhRecord small;
  Load(small, tarntest::Prime768());
  EXPECT_FALSE(tarn_dh_modulus_acceptable(&small.dh, 1024));
  EXPECT_TRUE(tarn_dh_modulus_acceptable(&small.dh, 768));
}

TEST_F(DhTest, NumbersLargerThanAWordArrayCannotGrow) {
  // Products of two residues need twice the modulus: a 1024-bit group needs 64-word arrays.
  const Bytes block = tarntest::ParamBlock(tarntest::Prime1024(), {2});
  for (uint32_t words : {16u, 32u}) {
    // The memory must be given up before it can be set up again with another word size.
    tarn_crypto_finish();
    ASSERT_EQ(tarn_crypto_init(3, words), 1);
    DhRecord record;
    EXPECT_EQ(tarn_dh_load_params(&record.dh, block.data(), static_cast<uint32_t>(block.size())), -1) << words;
  }
  tarn_crypto_finish();
  ASSERT_EQ(tarn_crypto_init(3, 64), 1);
  DhRecord record;
  Load(record, tarntest::Prime1024());
  tarn_bytes pub{}, priv{};
  EXPECT_EQ(tarn_dh_generate_key(&record.dh, &pub, &priv), 1);
}

TEST_F(DhTest, AnExhaustedWordPoolMakesTheArithmeticFail) {
  tarn_crypto_finish();
  ASSERT_EQ(tarn_crypto_init(1, 256), 1);  // 132 word arrays
  std::vector<DhRecord> records(26);      // five arrays each: p, g and the Montgomery context
  for (DhRecord& r : records) Load(r, tarntest::Prime1024());
  tarn_bytes pub{}, priv{};
  // 26 * 5 = 130 of the 132 arrays are taken, and the two left are too few for the exponentiation,
  // which must report 0.
  EXPECT_EQ(tarn_dh_generate_key(&records[0].dh, &pub, &priv), 0);
  // Destroys the last eight records, whose 40 arrays join the 2 still free. Shrinking a vector
  // copies no element, so no two records own the same numbers.
  records.resize(18);  // 42 arrays free: the exponentiation's table and working numbers fit
  EXPECT_EQ(tarn_dh_generate_key(&records[0].dh, &pub, &priv), 1);
}

TEST_F(DhTest, WithoutBigNumberMemoryNothingIsComputed) {
  tarn_crypto_finish();
  DhRecord record;
  const Bytes block = tarntest::ParamBlock(tarntest::Prime1024(), {2});
  EXPECT_EQ(tarn_dh_load_params(&record.dh, block.data(), static_cast<uint32_t>(block.size())), -1);
  EXPECT_EQ(tarn_crypto_init(0, 256), 0);  // no item pool
  // A refused set-up must not stand in the way of a later one with usable sizes.
  ASSERT_EQ(tarn_crypto_init(3, 256), 1);
}

TEST_F(DhTest, TheStaticContextIsRefusedWhileItsNumbersAreHandedOut) {
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  ASSERT_NE(context, nullptr);
  tarn_bn_ctx_start(context);
  ASSERT_NE(tarn_bn_ctx_get(context), nullptr);
  // There is one shared context, so a second request gets null as long as a number from it is in
  // use.
  EXPECT_EQ(tarn_bn_ctx_new(), nullptr);
  tarn_bn_ctx_end(context);
  tarn_bn_ctx_free(context);
  EXPECT_NE(tarn_bn_ctx_new(), nullptr);
}

TEST_F(DhTest, ItemsAreTakenSixteenNumbersAtATimeAndComeBackAtTheEnd) {
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  tarn_bn_ctx_start(context);
  std::vector<tarn_bn*> numbers;
  // The first 16 numbers fill one item, and the 17th makes the context take a second, which brings
  // the available numbers to 2 * 16 = 32.
  for (int i = 0; i < 17; ++i) numbers.push_back(tarn_bn_ctx_get(context));
  EXPECT_EQ(context->available, 32u);
  EXPECT_EQ(tarn_bn_mem.items.used_count, 2u);
  EXPECT_NE(numbers[15], numbers[16]);
  // A number takes a word array only when room is reserved in it, so 17 numbers in use cost just
  // one array.
  ASSERT_EQ(tarn_bn_reserve(numbers[3], 10), 1);
  EXPECT_EQ(tarn_bn_mem.words.used_count, 1u);
  tarn_bn_ctx_end(context);
  EXPECT_EQ(context->used, 0u);
  tarn_bn_ctx_start(context);
  EXPECT_EQ(tarn_bn_ctx_get(context), numbers[0]);  // released numbers are handed out again
  tarn_bn_ctx_end(context);
  // Ending a frame only marks the numbers as unused. Freeing the context is what must bring both
  // pools back to zero.
  tarn_bn_ctx_free(context);
  EXPECT_EQ(tarn_bn_mem.items.used_count, 0u);
  EXPECT_EQ(tarn_bn_mem.words.used_count, 0u);
}

TEST_F(DhTest, AnExhaustedItemPoolSetsTooManyUntilTheFrameEnds) {
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  tarn_bn_ctx_start(context);
  // Uses up the 12 items of 16 numbers each, 192 in all, so that the next request is the first to
  // fail.
  for (int i = 0; i < 12 * 16; ++i) ASSERT_NE(tarn_bn_ctx_get(context), nullptr) << i;
  EXPECT_EQ(tarn_bn_ctx_get(context), nullptr);
  EXPECT_TRUE(context->too_many);
  tarn_bn_ctx_start(context);  // a frame opened meanwhile is an error frame
  EXPECT_EQ(context->error_depth, 1u);
  // The first end closes the error frame and the second the real one, and after that the too-many
  // mark must be gone.
  tarn_bn_ctx_end(context);
  tarn_bn_ctx_end(context);
  EXPECT_FALSE(context->too_many);
  tarn_bn_ctx_free(context);
}

TEST_F(DhTest, TheFrameStackHolds256MarksThenDoublesUpTo65536) {
  tarn_bn_ctx* context = tarn_bn_ctx_new();
  for (int i = 0; i < 256; ++i) tarn_bn_ctx_start(context);
  EXPECT_EQ(context->frame_capacity, 256u);
  // Mark 257 no longer fits into the 256 places and doubles the stack.
  tarn_bn_ctx_start(context);
  EXPECT_EQ(context->frame_capacity, 512u);
  // 257 frames are open already, so counting from 257 to 65535 brings the total to exactly 65536.
  for (int i = 257; i < 65536; ++i) tarn_bn_ctx_start(context);
  EXPECT_EQ(context->frame_capacity, 65536u);
  EXPECT_EQ(context->error_depth, 0u);
  // The stack cannot double any further, so this frame is only counted as an error frame and the
  // capacity stays.
  tarn_bn_ctx_start(context);
  EXPECT_EQ(context->error_depth, 1u);
  tarn_bn_ctx_free(context);
}

}  // namespace
