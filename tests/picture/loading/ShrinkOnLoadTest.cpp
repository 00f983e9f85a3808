// Shrink-on-load: a JPEG that the thumbnail only shrinks may be decoded at a reduced DCT scale;
// its own size still decides the thumbnail, and the thumbnail stays close to the one a
// full-size decode gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/UGraphicUtils.h"
#include "picture/ULoadImage.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"

namespace mq {
namespace {

using mqtest::TestData;

// The hint the batch gives for a box, with the aspect ratio kept or not, in a shrink mode.
TLoadHint HintFor(int BoxW, int BoxH, bool KeepAspect, int Mode) {
  TLoadHint Hint;
  Hint.DrawSize = [=](int32_t W, int32_t H, int32_t& DW, int32_t& DH) {
    return ThumbnailDrawSize(W, H, BoxW, BoxH, 48, 48, KeepAspect, false, Mode, DW, DH);
  };
  return Hint;
}

int Scale(TPxDIB& Src, TPxDIB& Dst, int BoxW, int BoxH, bool KeepAspect, int Mode, int& Percent) {
  return ScaleToThumbnail(Src, Dst, BoxW, BoxH, 48, 48, KeepAspect, false, nullptr, {}, Percent, Mode, false);
}

// Peak signal-to-noise ratio of two 24-bit pictures of one size (infinite when equal).
double Psnr(const TPxDIB& A, const TPxDIB& B) {
  double Sum = 0;
  int64_t N = 0;
  for (int Y = 0; Y < A.GetHeight(); ++Y) {
    const uint8_t* P = A.GetScanLineRead(Y);
    const uint8_t* Q = B.GetScanLineRead(Y);
    for (int X = 0; X < A.GetWidth() * 3; ++X, ++N) Sum += double(P[X] - Q[X]) * double(P[X] - Q[X]);
  }
  if (Sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 / (Sum / double(N)));
}

std::vector<std::string> SamplePhotos() {
  std::vector<std::string> R;
  for (const auto& E : std::filesystem::directory_iterator(TestData("jpeg"))) R.push_back(E.path().string());
  std::sort(R.begin(), R.end());
  return R;
}

// Every thumbnail of the sample photos, in every box the program offers and both shrink modes,
// is within 45 dB of the one a full-size decode gives, and has the same size and scale.
TEST(ShrinkOnLoad, ThumbnailsStayCloseToTheFullSizeDecode) {
  const std::pair<int, int> Boxes[] = {{108, 81}, {120, 90}, {144, 108}, {160, 120}, {192, 144},
                                       {256, 192}, {320, 240}, {480, 360}};
  double Lowest = INFINITY;
  std::string LowestCase;
  int Reduced = 0;
  for (const std::string& Path : SamplePhotos()) {
    TPxDIB Full;
    if (!LoadImageIntoDIB(Full, Path)) continue;  // the damaged samples
    for (auto [BW, BH] : Boxes)
      for (bool Keep : {true, false})
        for (int Mode : {6, 7}) {
          const std::string Case = Path + " " + std::to_string(BW) + "x" + std::to_string(BH) + (Keep ? " keep" : "") +
                                   " mode " + std::to_string(Mode);
          const TLoadHint Hint = HintFor(BW, BH, Keep, Mode);
          TPxDIB Small;
          ASSERT_TRUE(LoadImageIntoDIB(Small, Path, &Hint)) << Case;
          ASSERT_EQ(Small.OwnWidth(), Full.GetWidth()) << Case;
          ASSERT_EQ(Small.OwnHeight(), Full.GetHeight()) << Case;
          if (Small.Reduced()) ++Reduced;
          TPxDIB FullSource, A, B;
          FullSource.Assign(&Full);
          int PA = 0, PB = 0;
          const int RA = Scale(FullSource, A, BW, BH, Keep, Mode, PA);
          const int RB = Scale(Small, B, BW, BH, Keep, Mode, PB);
          ASSERT_EQ(RA, RB) << Case;
          if (RA != thOK) continue;
          ASSERT_EQ(PA, PB) << Case;
          ASSERT_EQ(A.GetWidth(), B.GetWidth()) << Case;
          ASSERT_EQ(A.GetHeight(), B.GetHeight()) << Case;
          A.SetPixelFormat(pxPf24Bit);
          B.SetPixelFormat(pxPf24Bit);
          const double P = Psnr(A, B);
          if (P < Lowest) {
            Lowest = P;
            LowestCase = Case;
          }
        }
  }
  EXPECT_GT(Reduced, 0);
  EXPECT_GE(Lowest, 45.0) << LowestCase;
  std::printf("lowest PSNR against the full-size decode: %.2f dB (%s)\n", Lowest, LowestCase.c_str());
}

}  // namespace
}  // namespace mq
