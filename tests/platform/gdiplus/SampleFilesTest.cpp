// Every sample JPEG, PNG, GIF, TIFF and BMP decoded by the imaging layer against an independent
// decoder.
#include <gtest/gtest.h>


#include "platform/gdiplus/GdiPlus.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

class GdiPlusEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    GdiplusStartupInput In;
    ASSERT_EQ(GdiplusStartup(&Token, &In, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(Token); }
  uintptr_t Token = 0;
};
::testing::Environment* const Env = ::testing::AddGlobalTestEnvironment(new GdiPlusEnv);

// Our picture as RGB, alpha ignored as the independent decoder ignores it.
mqtest::Rgb ToRgb(GpBitmap* B) {
  mqtest::Rgb R;
  uint32_t W, H;
  PixelFormat F;
  GdipGetImageWidth(B, &W);
  GdipGetImageHeight(B, &H);
  GdipGetImagePixelFormat(B, &F);
  const uint32_t* Pal;
  int32_t N;
  GdipGetImagePaletteEntries(B, &Pal, &N);
  R.W = static_cast<int>(W);
  R.H = static_cast<int>(H);
  R.Px.resize(size_t(W) * H * 3);
  for (uint32_t Y = 0; Y < H; ++Y) {
    const uint8_t* Row;
    GdipGetImageRow(B, static_cast<int32_t>(Y), &Row);
    for (uint32_t X = 0; X < W; ++X) {
      uint8_t* D = R.Px.data() + (size_t(Y) * W + X) * 3;
      uint32_t Idx = 0;
      switch (GetPixelFormatSize(F)) {
        case 1: Idx = (Row[X >> 3] >> (7 - (X & 7))) & 1; break;
        case 4: Idx = (Row[X >> 1] >> ((X & 1) ? 0 : 4)) & 15; break;
        case 8: Idx = Row[X]; break;
        default: {
          int C = GetPixelFormatSize(F) / 8;
          D[0] = Row[X * C + 2];
          D[1] = Row[X * C + 1];
          D[2] = Row[X * C];
          continue;
        }
      }
      uint32_t P = Idx < uint32_t(N) ? Pal[Idx] : 0;
      D[0] = uint8_t(P >> 16);
      D[1] = uint8_t(P >> 8);
      D[2] = uint8_t(P);
    }
  }
  return R;
}

// Every file the independent decoder reads, we read with the same size and pixels (within a
// tolerance: JPEG arithmetic, and one step where 16-bit samples or 5- and 6-bit fields are
// brought to 8 bits with another rounding); broken files may fail, but never crash.
TEST(SampleFiles, DecodeLikeAnIndependentDecoder) {
  const int Compared = mqtest::CompareEverySample([](const std::string& Key, mqtest::Rgb& Ours) {
    GpBitmap* B = nullptr;
    const GpStatus St = GdipCreateBitmapFromFile(Utf8ToWide(mqtest::TestData(Key)), &B);
    if (St != Ok) {
      EXPECT_EQ(B, nullptr);
      return false;
    }
    Ours = ToRgb(B);
    GdipDisposeImage(B);
    return true;
  });
  EXPECT_GT(Compared, 100);
}

}  // namespace
}  // namespace mq
