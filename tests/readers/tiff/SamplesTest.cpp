// Every TIFF and EPS sample of the shared test data through the reader itself, compared with
// an independent decoder where one reads the file, and through the loading road: what the
// imaging layer refuses must reach the reader and come out the same (or fail the same way).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "picture/ULoadImage.h"
#include "readers/GraphicStrings.h"
#include "tests/readers/tiff/TiffSupport.h"

namespace mq {
namespace {

using namespace mqtest;

enum class TWant { Reads, Fails, Empty };
enum class TCheck { Independent, StandIn, Digest, None };

struct TSample {
  TWant Want = TWant::Reads;
  TCheck Check = TCheck::Independent;
  std::string Message;  // the start of the error text, for Fails
  uint64_t Digest = 0;  // for TCheck::Digest
};

const std::string NotSupported = "Cannot load image. The compression scheme is not supported for TIF/TIFF files.";
const std::string Invalid = "Cannot load image. Invalid or unexpected TIF/TIFF image format.";

// Samples with an outcome of their own; every other one reads as the independent decoder does.
const std::map<std::string, TSample>& Samples() {
  static const std::map<std::string, TSample> M = {
      {"tiff/strike.tif", {TWant::Fails, TCheck::None, NotSupported}},  // LZW
      {"tiff/smallliz.tif", {TWant::Fails, TCheck::None, NotSupported}},  // old JPEG
      {"tiff/lzw-single-strip.tiff", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/hopper_lzw.tif", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/oxford.tif", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/ycbcr-cat.tif", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif", {TWant::Fails, TCheck::None, NotSupported}},  // G4
      {"tiff/hopper_g4.tif", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/g4-multi.tiff", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/testfax4.tiff", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/logluv-3c-16b.tiff", {TWant::Fails, TCheck::None, NotSupported}},
      {"tiff/tiff_tiled_ycbcr_jpeg_2x2_sampling.tif", {TWant::Empty, TCheck::None}},
      {"tiff/tiff_tiled_planar_lzw.tiff", {TWant::Empty, TCheck::None}},
      {"tiff/quad-tile.jpg.tiff", {TWant::Empty, TCheck::None}},
      {"tiff/ojpeg_zackthecat_subsamp22_single_strip.tiff", {TWant::Empty, TCheck::None}},
      // CMYK in JPEG: the library converts only YCbCr.
      {"tiff/tiff_strip_cmyk_jpeg.tif", {TWant::Fails, TCheck::None, "JPEG error #"}},
      // 12-bit gray: no bitmap format and no converter for it.
      {"tiff/12bit.cropped.tif", {TWant::Fails, TCheck::None, "Invalid color format in TIF/TIFF file."}},
      {"tiff/hopper_bigtiff.tif", {TWant::Fails, TCheck::None, Invalid}},
      {"tiff/seek_too_large.tif", {TWant::Fails, TCheck::None, Invalid}},
      {"tiff/crash-86214e58da443d2b80820cff9677a38a33dcbbca.tif", {TWant::Fails, TCheck::None, Invalid}},
      // Premultiplied gray: the level is shown as stored, the other decoder divides by alpha.
      {"tiff/minisblack-2c-8b-alpha.tiff", {TWant::Reads, TCheck::None}},
      // Group 3 rows without end-of-line codes, which the other decoder refuses line by line.
      {"tiff/testfax3_bug54_1dnoEOL.tif", {TWant::Reads, TCheck::Digest, "", 0x974d905dca5b0304ULL}},
      // ThunderScan: the other decoder stops at the short last strip; libtiff's own decode goes on.
      {"tiff/text.tif", {TWant::Reads, TCheck::StandIn}},
      {"eps/zero_bb.eps", {TWant::Fails, TCheck::None, "Cannot load image. Invalid or unexpected EPS image format."}},
  };
  return M;
}

uint64_t DigestOf(const Rgb& P) {
  uint64_t H = 1469598103934665603ULL;
  for (const uint8_t B : P.Px) H = (H ^ B) * 1099511628211ULL;
  return H;
}

// The TIFF preview of an EPS file, for the independent decoder: through netpbm's libtiff
// reader, which passes over a broken private directory that ImageMagick stops at.
std::string PreviewOf(const std::string& Eps) {
  const TBytes B = ReadAll(Eps);
  const auto Le = [&](size_t At) { return uint32_t(B[At]) | uint32_t(B[At + 1]) << 8 | uint32_t(B[At + 2]) << 16 | uint32_t(B[At + 3]) << 24; };
  const uint32_t At = Le(20), Length = Le(24);
  const size_t End = std::min<size_t>(B.size(), size_t{At} + Length);
  const std::string Tiff = WriteFixture("preview.tif", TBytes(B.begin() + At, B.begin() + static_cast<std::ptrdiff_t>(End)));
  bool Ok;
  const std::string Pnm = RunCapture({"tifftopnm", Tiff}, Ok);
  EXPECT_TRUE(Ok);
  return WriteFixture("preview.pnm", TBytes(Pnm.begin(), Pnm.end()));
}

std::vector<std::string> SampleKeys() {
  std::vector<std::string> Keys;
  for (const char* Folder : {"tiff", "eps"})
    for (const auto& E : std::filesystem::directory_iterator(TestData(Folder)))
      Keys.push_back(std::string(Folder) + "/" + E.path().filename().string());
  std::sort(Keys.begin(), Keys.end());
  return Keys;
}

TSample Expected(const std::string& Key) {
  const auto It = Samples().find(Key);
  return It == Samples().end() ? TSample{} : It->second;
}

TEST(TIFFSamples, EachReadsAsTheIndependentDecoderOrFailsWithItsMessage) {
  int Compared = 0;
  for (const std::string& Key : SampleKeys()) {
    SCOPED_TRACE(Key);
    const bool Eps = Key.rfind("eps/", 0) == 0;
    const std::string Path = TestData(Key);
    const TSample Want = Expected(Key);
    const TLoaded Ours = LoadFile(Path, Eps);
    switch (Want.Want) {
      case TWant::Fails:
        EXPECT_FALSE(Ours.Ok);
        EXPECT_EQ(Ours.Error.rfind(Want.Message, 0), 0u) << Ours.Error;
        continue;
      case TWant::Empty:
        EXPECT_TRUE(Ours.Ok) << Ours.Error;
        EXPECT_TRUE(Ours.Empty);
        continue;
      case TWant::Reads:
        ASSERT_TRUE(Ours.Ok) << Ours.Error;
        ASSERT_FALSE(Ours.Empty);
        break;
    }
    Rgb Theirs;
    switch (Want.Check) {
      case TCheck::Independent:
        ASSERT_TRUE(DecodeIndependently(Eps ? PreviewOf(Path) : Path, Theirs));
        EXPECT_TRUE(SamePicture(Ours.Pixels, Theirs, 1)) << MaxDifference(Ours.Pixels, Theirs);
        ++Compared;
        break;
      case TCheck::StandIn: {
        // libtiff leaves a run that reaches past the row's end unwritten (the row keeps what
        // it had), where the reader writes it up to the end; and rows the data no longer reach
        // keep old bytes there, white here. Everything else must agree.
        ASSERT_TRUE(LoadWithStandIn(Path, Theirs));
        ASSERT_TRUE(SamePicture(Ours.Pixels, Theirs, 255));
        const Rgb& O = Ours.Pixels;
        int Differing = 0;
        for (int Y = 0; Y < O.H - 3; ++Y)
          for (int X = 0; X < O.W - 63; ++X) Differing += O.At(X, Y)[0] != Theirs.At(X, Y)[0];
        EXPECT_EQ(Differing, 0);
        for (int Y = O.H - 3; Y < O.H; ++Y)
          for (int X = 0; X < O.W; ++X) EXPECT_EQ(O.At(X, Y)[0], 255) << X << "," << Y;
        ++Compared;
        break;
      }
      case TCheck::Digest:
        EXPECT_EQ(DigestOf(Ours.Pixels), Want.Digest) << std::hex << DigestOf(Ours.Pixels);
        break;
      case TCheck::None:
        break;
    }
  }
  EXPECT_GE(Compared, 35);
}

TEST(TIFFSamples, WhatTheImagingLayerRefusesTheReaderRoadReadsTheSame) {
  std::string Reached;
  for (const std::string& Key : SampleKeys()) {
    SCOPED_TRACE(Key);
    const std::string Path = TestData(Key);
    Rgb StandIn;
    if (LoadWithStandIn(Path, StandIn)) continue;
    Reached += " " + Key;
    const TLoaded Ours = LoadFile(Path, Key.rfind("eps/", 0) == 0);
    Rgb Road;
    const bool RoadRead = LoadThroughRoad(Path, Road);
    EXPECT_EQ(RoadRead, Ours.Ok && !Ours.Empty);
    if (RoadRead) EXPECT_TRUE(SamePicture(Road, Ours.Pixels));
    // The whole road, as the program loads a source.
    TPxDIB Whole;
    EXPECT_EQ(LoadImageIntoDIB(Whole, Path), RoadRead);
  }
  std::printf("samples the imaging layer leaves to the readers:%s\n", Reached.c_str());
}

}  // namespace
}  // namespace mq
