// Every sample JPEG, PNG, GIF, TIFF and BMP decoded by the imaging layer against an independent
// decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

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

// Files on which the two decoders part, each for a known reason; any other difference fails.
const std::map<std::string, const char*> Disagreements = {
    {"bmp/b_badheadersize.bmp", "a header size of no BMP version: refused"},
    {"bmp/b_rletopdown.bmp", "RLE with top-down rows is invalid: refused"},
    {"bmp/b_badrle.bmp", "runs past a row end are dropped, not wrapped"},
    {"bmp/q_pal8os2v2.bmp", "the other decoder reads this table as 3-byte entries"},
    {"bmp/q_rgb16-231.bmp", "bit fields are scaled to the full range, not shifted"},
    {"bmp/q_rgba16-4444.bmp", "bit fields are scaled to the full range, not shifted"},
    {"gif/gif_animation.gif", "the first frame on the logical screen, not the frame alone"},
    {"gif/mixed-disposal.gif", "the first frame on the logical screen, not the frame alone"},
    {"png/cs3n3p08.png", "significant-bits scaling of the other decoder"},
    {"tiff/12bit.cropped.tif", "12-bit grey: left to the program's own TIFF reader"},
    {"tiff/flower-separated-contig-16.tif", "16-bit CMYK: left to the program's own TIFF reader"},
    {"tiff/testfax3_bug54_1dnoEOL.tif", "a damaged fax strip that libtiff refuses"},
    {"tiff/lab.tif", "CIE Lab converted differently"},
    {"tiff/minisblack-2c-8b-alpha.tiff", "premultiplied alpha taken back to straight colour"},
    {"tiff/strike.tif", "premultiplied alpha taken back to straight colour"},
    {"tiff/ycbcr-cat.tif", "the other decoder misreads subsampled YCbCr"},
    {"tiff/smallliz.tif", "the other decoder misreads old-style JPEG"},
    {"tiff/ojpeg_zackthecat_subsamp22_single_strip.tiff", "the other decoder misreads old-style JPEG"},
};

// Every file the independent decoder reads, we read with the same size and pixels (within a
// tolerance: JPEG arithmetic, and one step where 16-bit samples or 5- and 6-bit fields are
// brought to 8 bits with another rounding); broken files may fail, but never crash.
TEST(SampleFiles, DecodeLikeAnIndependentDecoder) {
  const std::map<std::string, int> Tolerance = {{"jpeg", 2}, {"png", 1}, {"gif", 0}, {"tiff", 1}, {"bmp", 1}};
  int Compared = 0;
  for (const auto& [Folder, Tol] : Tolerance) {
    std::vector<std::filesystem::path> Files;
    for (const auto& E : std::filesystem::directory_iterator(mqtest::TestData(Folder))) Files.push_back(E.path());
    std::sort(Files.begin(), Files.end());
    for (const auto& P : Files) {
      const std::string Key = Folder + "/" + P.filename().string();
      SCOPED_TRACE(Key);
      mqtest::Rgb Theirs;
      const bool TheyRead = mqtest::DecodeIndependently(P.string(), Theirs);
      GpBitmap* B = nullptr;
      const GpStatus St = GdipCreateBitmapFromFile(Utf8ToWide(P.string()), &B);
      if (St != Ok) {
        EXPECT_EQ(B, nullptr);
        EXPECT_TRUE(!TheyRead || Disagreements.count(Key)) << "status " << St;
        continue;
      }
      mqtest::Rgb Ours = ToRgb(B);
      GdipDisposeImage(B);
      if (!TheyRead || Disagreements.count(Key)) continue;
      ASSERT_EQ(Ours.W, Theirs.W);
      ASSERT_EQ(Ours.H, Theirs.H);
      int Max = 0;
      for (size_t I = 0; I < Ours.Px.size(); ++I) Max = std::max(Max, std::abs(int(Ours.Px[I]) - int(Theirs.Px[I])));
      EXPECT_LE(Max, Tol);
      ++Compared;
    }
  }
  EXPECT_GT(Compared, 100);
}

}  // namespace
}  // namespace mq
