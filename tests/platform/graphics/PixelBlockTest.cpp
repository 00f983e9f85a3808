// Pixel blocks: large ones are mappings kept for the next picture, a bounded few at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/graphics/PixelBlock.h"

namespace mq {
namespace {

TEST(PixelBlock, AFreedMappingServesTheNextPictureOfItsSize) {
  TrimPixelBlocks();
  const uint64_t Size = uint64_t(5) << 20;
  TPixelBlock A;
  ASSERT_TRUE(A.Allocate(Size, false));
  EXPECT_GE(A.Mapped(), Size);
  uint8_t* const Where = A.Data();
  std::memset(Where, 0xAB, Size);
  A.Reset();
  EXPECT_EQ(KeptPixelBlockBytes(), uint64_t(6) << 20) << "kept as whole huge pages";

  // Taken again, and cleared when the caller asks for zeros.
  TPixelBlock B;
  ASSERT_TRUE(B.Allocate(Size, true));
  EXPECT_EQ(B.Data(), Where);
  EXPECT_EQ(KeptPixelBlockBytes(), 0u);
  std::vector<uint8_t> Zero(Size, 0);
  EXPECT_EQ(std::memcmp(B.Data(), Zero.data(), Size), 0);

  // A much smaller request does not take a large kept block.
  B.Reset();
  TPixelBlock C;
  ASSERT_TRUE(C.Allocate(Size / 8, false));
  EXPECT_NE(C.Data(), Where);
  C.Reset();
  TrimPixelBlocks();
  EXPECT_EQ(KeptPixelBlockBytes(), 0u);
}

TEST(PixelBlock, SmallBlocksAreHeapAndFewLargeOnesAreKept) {
  TrimPixelBlocks();
  TPixelBlock Small;
  ASSERT_TRUE(Small.Allocate(PixelBlockMappedFrom - 1, true));
  EXPECT_EQ(Small.Mapped(), 0u);
  Small.Reset();
  EXPECT_EQ(KeptPixelBlockBytes(), 0u);

  std::vector<TPixelBlock> Many(20);
  for (TPixelBlock& B : Many) ASSERT_TRUE(B.Allocate(uint64_t(1) << 20, false));
  Many.clear();
  EXPECT_EQ(KeptPixelBlockBytes(), uint64_t(8) << 20) << "at most eight blocks";

  // A block larger than all that may be kept goes back at once.
  TPixelBlock Huge;
  ASSERT_TRUE(Huge.Allocate(uint64_t(300) << 20, false));
  Huge.Reset();
  EXPECT_EQ(KeptPixelBlockBytes(), uint64_t(8) << 20);
  TrimPixelBlocks();
  EXPECT_EQ(KeptPixelBlockBytes(), 0u);
}

// Ownership moves with the block; a released block is freed by its new owner.
TEST(PixelBlock, MovesAndReleases) {
  TPixelBlock A;
  ASSERT_TRUE(A.Allocate(100, true));
  uint8_t* P = A.Data();
  TPixelBlock B = std::move(A);
  EXPECT_FALSE(A);
  EXPECT_EQ(B.Data(), P);
  EXPECT_EQ(B.Size(), 100u);
  const uint64_t Mapped = B.Mapped();
  uint8_t* Owned = B.Release();
  EXPECT_FALSE(B);
  EXPECT_EQ(Owned, P);
  FreePixelBlock(Owned, Mapped);
}

}  // namespace
}  // namespace mq
