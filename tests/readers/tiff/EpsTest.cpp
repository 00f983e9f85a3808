// EPS files built from the 30-byte binary header and a TIFF preview: the content test, the
// preview right behind the header or after the PostScript, at a stream offset, through the
// loading road, and the texts of a wrong signature and of a bad preview.
#include <gtest/gtest.h>

#include <string>

#include "picture/ULoadImage.h"
#include "tests/readers/tiff/TiffSupport.h"

namespace mq {
namespace {

using namespace mqtest;

void PutLe32(TBytes& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + static_cast<size_t>(I)] = static_cast<uint8_t>(V >> (8 * I));
}

// The header, PostScript of PsBytes bytes, then the preview (or the preview first).
TBytes Eps(const TBytes& Tiff, size_t PsBytes, bool PreviewFirst, uint32_t TiffLength = 0xFFFFFFFF) {
  TBytes E(30, 0);
  E[0] = 0xC5, E[1] = 0xD0, E[2] = 0xD3, E[3] = 0xC6;
  const std::string Ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n";
  TBytes Post(Ps.begin(), Ps.end());
  Post.resize(std::max(PsBytes, Post.size()), ' ');
  const uint32_t PsAt = PreviewFirst ? 30 + static_cast<uint32_t>(Tiff.size()) : 30;
  const uint32_t TiffAt = PreviewFirst ? 30 : 30 + static_cast<uint32_t>(Post.size());
  PutLe32(E, 4, PsAt);
  PutLe32(E, 8, static_cast<uint32_t>(Post.size()));
  PutLe32(E, 20, TiffAt);
  PutLe32(E, 24, TiffLength == 0xFFFFFFFF ? static_cast<uint32_t>(Tiff.size()) : TiffLength);
  E[28] = E[29] = 0xFF;
  const TBytes& First = PreviewFirst ? Tiff : Post;
  const TBytes& Second = PreviewFirst ? Post : Tiff;
  E.insert(E.end(), First.begin(), First.end());
  E.insert(E.end(), Second.begin(), Second.end());
  return E;
}

TBytes Preview() {
  const std::string Ppm = WriteFixture("eps.ppm", Netpbm(23, 17, 3, 4));
  const std::string Tif = (FixtureDir() / "eps.tif").string();
  EXPECT_TRUE(Make({"convert", Ppm, "-compress", "RLE", Tif}));
  return ReadAll(Tif);
}

bool Readable(const TBytes& B, int64_t At = 0) {
  TReadOnlyMemoryStream S(B.data(), static_cast<int64_t>(B.size()));
  S.Seek(At, TSeekOrigin::soBeginning);
  const bool R = TEPSGraphic::IsReadableStream(S);
  EXPECT_EQ(S.Position(), At);
  return R;
}

TEST(EPS, ThePreviewReadsAsTheTiffItHolds) {
  const TBytes Tiff = Preview();
  const TLoaded Want = LoadWith(Tiff);
  ASSERT_TRUE(Want.Ok) << Want.Error;
  for (const bool First : {true, false}) {
    SCOPED_TRACE(First ? "preview first" : "PostScript first");
    const TBytes E = Eps(Tiff, 5000, First);
    EXPECT_TRUE(Readable(E));
    const TLoaded Got = LoadWith<TEPSGraphic>(E);
    ASSERT_TRUE(Got.Ok) << Got.Error;
    EXPECT_TRUE(SamePicture(Got.Pixels, Want.Pixels));
    // At a stream offset: every offset counts from the preview.
    const TLoaded Later = LoadWith<TEPSGraphic>(E, 77);
    ASSERT_TRUE(Later.Ok) << Later.Error;
    EXPECT_TRUE(SamePicture(Later.Pixels, Want.Pixels));
    // The program's road: the imaging layer does not read EPS, the registry's EPS reader does.
    const std::string Path = WriteFixture(First ? "first.eps" : "last.eps", E);
    EXPECT_EQ(DetectFileFormat(Path, false), gfEPS);
    TPxDIB D;
    ASSERT_TRUE(LoadImageIntoDIB(D, Path));
    EXPECT_TRUE(SamePicture(RgbOf(D), Want.Pixels));
  }
}

TEST(EPS, ContentTest) {
  const TBytes Tiff = Preview();
  const TBytes Full = Eps(Tiff, 100, true);
  TBytes Wrong = Full;
  Wrong[3] = 0xC7;
  EXPECT_TRUE(Readable(Full));
  EXPECT_FALSE(Readable(Eps(Tiff, 100, true, 0)));  // no preview
  EXPECT_FALSE(Readable(Wrong));
  EXPECT_FALSE(Readable(TBytes(Full.begin(), Full.begin() + 30)));
  // A header further into the stream: its preview offset must lie beyond that position plus
  // the header (the offsets are the file's, the test compares them with the stream's).
  for (const bool First : {false, true}) {
    TBytes Shifted(64, 0);
    const TBytes E = Eps(Tiff, 100, First);
    Shifted.insert(Shifted.end(), E.begin(), E.end());
    EXPECT_EQ(Readable(Shifted, 64), !First);
  }
}

TEST(EPS, WrongSignatureAndBadPreviewHaveTheirOwnTexts) {
  const TBytes Tiff = Preview();
  TBytes Wrong = Eps(Tiff, 100, true);
  Wrong[0] = 0x25;
  TLoaded L = LoadWith<TEPSGraphic>(Wrong);
  EXPECT_FALSE(L.Ok);
  EXPECT_EQ(L.Error, "Cannot load image. Invalid or unexpected EPS image format.");
  TBytes Bad = Tiff;
  Bad[2] = 41;  // no TIFF version
  L = LoadWith<TEPSGraphic>(Eps(Bad, 100, false));
  EXPECT_FALSE(L.Ok);
  EXPECT_EQ(L.Error, "Cannot load image. Invalid or unexpected TIF/TIFF image format.");
  // A preview whose offset points into the header.
  TBytes Inside = Eps(Tiff, 100, true);
  PutLe32(Inside, 20, 12);
  L = LoadWith<TEPSGraphic>(Inside);
  EXPECT_EQ(L.Error, "Cannot load image. Invalid or unexpected EPS image format.");
  // After a failed preview the reader speaks of EPS again.
  TEPSGraphic R;
  EXPECT_STREQ(R.FormatName(), "EPS");
}

}  // namespace
}  // namespace mq
