// The file-information buffer of the application object.
#include <cstring>
#include <vector>

#include "app/app_fixture.h"

namespace {

// Takes the application object's buffer through allocation, appends and freeing. GetBufferSize(0)
// answers the bytes used and GetBufferSize(1) the bytes allocated. The fixture only borrows the
// object from GetVerovivApp, so TearDown frees the block. The used size survives a free, so a test
// that counts bytes must allocate first, which sets it back to 0.
class AppBuffer : public ::testing::Test {
 protected:
  void TearDown() override { app->FreeBuffer(); }
  CMxOVerovivApp* app = GetVerovivApp();
};

TEST_F(AppBuffer, AllocatesZeroedBlockAndCountsAppends) {
  ASSERT_TRUE(app->AllocBuffer(8));
  EXPECT_EQ(app->GetBufferSize(0), 0u);
  EXPECT_EQ(app->GetBufferSize(1), 8u);
  const auto* data = static_cast<const unsigned char*>(app->GetBufferData());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0);

  EXPECT_TRUE(app->AppendBuffer("abc", 3));
  EXPECT_TRUE(app->AppendBuffer("defgh", 5));  // exactly the allocated size
  EXPECT_EQ(app->GetBufferSize(0), 8u);
  // The pointer was taken before the appends, so this also shows that they fill the block in
  // place.
  EXPECT_EQ(std::memcmp(data, "abcdefgh", 8), 0);
}

TEST_F(AppBuffer, AppendBeyondTheBlockFailsAndChangesNothing) {
  ASSERT_TRUE(app->AllocBuffer(4));
  ASSERT_TRUE(app->AppendBuffer("abc", 3));
  // 3 + 2 is more than the 4 bytes allocated. The byte at index 3 must stay zero: no part that
  // would fit is copied.
  EXPECT_FALSE(app->AppendBuffer("de", 2));
  EXPECT_EQ(app->GetBufferSize(0), 3u);
  EXPECT_EQ(static_cast<const char*>(app->GetBufferData())[3], '\0');
}

TEST_F(AppBuffer, AppendWithoutBufferOrDataFails) {
  app->FreeBuffer();
  EXPECT_FALSE(app->AppendBuffer("a", 1));
  EXPECT_EQ(app->GetBufferSize(1), 0u);
  EXPECT_EQ(app->GetBufferData(), nullptr);
  ASSERT_TRUE(app->AllocBuffer(4));
  EXPECT_FALSE(app->AppendBuffer(nullptr, 1));
}

TEST_F(AppBuffer, NewAllocationDiscardsTheOldBlock) {
  ASSERT_TRUE(app->AllocBuffer(4));
  ASSERT_TRUE(app->AppendBuffer("abcd", 4));
  ASSERT_TRUE(app->AllocBuffer(6));
  EXPECT_EQ(app->GetBufferSize(0), 0u);
  EXPECT_EQ(app->GetBufferSize(1), 6u);
  EXPECT_EQ(static_cast<const char*>(app->GetBufferData())[0], '\0');
}

TEST_F(AppBuffer, FreeKeepsTheUsedSize) {
  ASSERT_TRUE(app->AllocBuffer(4));
  ASSERT_TRUE(app->AppendBuffer("ab", 2));
  app->FreeBuffer();
  EXPECT_EQ(app->GetBufferData(), nullptr);
  EXPECT_EQ(app->GetBufferSize(0), 2u);
  EXPECT_EQ(app->GetBufferSize(1), 0u);
}

TEST_F(AppBuffer, BlocksAreOf8192Bytes) {
  ASSERT_TRUE(app->AllocBufferBlocks(3));
  EXPECT_EQ(app->GetBufferSize(1), 3u * 8192u);
  // 0x80000000 * 8192 is 2^44, which is 0 in 32 bits, so the product has to be checked before
  // allocating.
  EXPECT_FALSE(app->AllocBufferBlocks(0x80000000u));
  EXPECT_EQ(app->GetBufferData(), nullptr);
}

}  // namespace
