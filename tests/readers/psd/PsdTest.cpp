// The Photoshop reader: files ImageMagick writes (RGB, grey, CMYK, palette; 8 and 16 bits; raw
// and PackBits) against ImageMagick's own decoding, the shared samples, files built here for the
// modes ImageMagick does not write (bitmap, duotone, Lab, multichannel, extra channels), and the
// hostile files: each loads as its data allow or fails with the reader's message.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picture/PxDIB.h"
#include "picture/ULoadGraphic.h"
#include "picture/ULoadImage.h"
#include "readers/GraphicReaders.h"
#include "tests/picture/readers/DibPixels.h"
#include "tests/platform/gdiplus/IndependentDecoder.h"
#include "tests/readers/CaseName.h"
#include "tests/readers/psd/ReaderFixtures.h"
#include "tests/readers/psd/PsdBuilder.h"

namespace mq {
namespace {

using mqtest::PsdSpec;
using mqtest::TBytes;

const std::string InvalidImage = "Cannot load image. Invalid or unexpected PSD or PDD image format.";
const std::string InvalidColor = "Invalid color format in PSD or PDD file.";
const std::string SampleCount = "Sample count per pixel does not correspond to the given color scheme.";

std::string WriteFile(const std::string& Name, const TBytes& Bytes) { return mqtest::WriteFixture(Name, Bytes); }
std::string Load(TPSDGraphic& G, const TBytes& Bytes) { return mqtest::LoadReader(G, Bytes); }
mqtest::Rgb RgbOf(const TBitmap& B) { return mqtest::RgbOfBitmap(B); }

// The picture of a built file, which must load.
mqtest::Rgb Picture(const PsdSpec& Spec) {
  TPSDGraphic G;
  const std::string Error = Load(G, mqtest::BuildPsd(Spec));
  EXPECT_EQ(Error, "");
  return RgbOf(G);
}

mqtest::Rgb Solid(int W, int H, const std::function<std::array<uint8_t, 3>(int, int)>& Fn) {
  mqtest::Rgb R;
  R.W = W;
  R.H = H;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const auto C = Fn(X, Y);
      R.Px.insert(R.Px.end(), C.begin(), C.end());
    }
  return R;
}

void ExpectSame(const mqtest::Rgb& Got, const mqtest::Rgb& Want, int Tolerance = 0) {
  ASSERT_EQ(Got.W, Want.W);
  ASSERT_EQ(Got.H, Want.H);
  EXPECT_LE(mqtest::MaxDifference(Got, Want), Tolerance);
}

// Where the compression word of a file lies: after the header and its three sections.
size_t CompressionAt(const TBytes& F) {
  size_t P = 26;
  for (int I = 0; I < 3; ++I) P += 4 + (size_t(F[P]) << 24 | size_t(F[P + 1]) << 16 | size_t(F[P + 2]) << 8 | F[P + 3]);
  return P;
}

// A picture with flat stretches (runs for PackBits) and many levels, or (Few) fewer than 256
// colours, which a palette holds exactly.
std::string SourcePicture(bool Few) {
  std::string Ppm = "P6\n37 23\n255\n";
  for (int Y = 0; Y < 23; ++Y)
    for (int X = 0; X < 37; ++X) {
      const bool Flat = X < 9;
      const int C = Few ? (X / 3 + Y / 2 * 13) % 97 : X * 23 + Y;
      Ppm += char(Flat ? 200 : (C * 7 + Y * 11) % 256);
      Ppm += char(Flat ? 30 : (C * C + 3) % 256);
      Ppm += char(Flat ? 90 : (255 - C * 5) % 256);
    }
  return WriteFile(Few ? "few.ppm" : "many.ppm", TBytes(Ppm.begin(), Ppm.end()));
}

// ---------------------------------------------------------------------------------------------
// Files ImageMagick writes, read the whole road through (the imaging layer refuses them, the
// registry's reader takes them), against ImageMagick's decoding.

struct TMagickCase {
  std::string Name;
  std::vector<std::string> Options;
  int Depth;  // asked for
  bool Rle;
  uint16_t Mode;        // as written
  uint16_t FileDepth;   // as written
  // The other decoder cannot read indexed files: those are made from a picture they hold
  // exactly, which is then the reference.
  bool FromFewColours;
};

class MagickFiles : public ::testing::TestWithParam<TMagickCase> {};

TEST_P(MagickFiles, LoadAsImageMagickDecodesThem) {
  const TMagickCase& C = GetParam();
  const std::string Path = (mqtest::FixtureDir() / (C.Name + ".psd")).string();
  const std::string Source = SourcePicture(C.FromFewColours);
  std::vector<std::string> Argv = {"convert", Source};
  Argv.insert(Argv.end(), C.Options.begin(), C.Options.end());
  Argv.insert(Argv.end(), {"-depth", std::to_string(C.Depth), "-compress", C.Rle ? "RLE" : "None", Path});
  ASSERT_TRUE(mqtest::Run(Argv));
  const TBytes F = mqtest::ReadAll(Path);
  ASSERT_GT(F.size(), 26u);
  EXPECT_EQ(F[22] << 8 | F[23], C.FileDepth);
  EXPECT_EQ(F[24] << 8 | F[25], C.Mode);
  const size_t At = CompressionAt(F);
  ASSERT_LT(At + 1, F.size());
  EXPECT_EQ(F[At + 1], C.Rle ? 1 : 0);

  EXPECT_EQ(DetectFileFormat(Path, false), gfPSD);
  TPxDIB D;
  ASSERT_TRUE(LoadImageIntoDIB(D, Path));
  mqtest::Rgb Want;
  ASSERT_TRUE(mqtest::DecodeIndependently(C.FromFewColours ? Source : Path, Want));
  // 16-bit samples come to 8 bits with another rounding there, and CMYK to RGB.
  ExpectSame(mqtest::RgbOf(D), Want, C.FileDepth == 16 || C.Mode == 4 ? 1 : 0);
}

std::vector<TMagickCase> MagickCases() {
  std::vector<TMagickCase> Cases;
  const struct {
    const char* Name;
    std::vector<std::string> Options;
    uint16_t Mode;
  } Kinds[] = {
      {"rgb", {}, 3},
      {"gray", {"-colorspace", "Gray"}, 1},
      {"cmyk", {"-colorspace", "CMYK"}, 4},
      {"palette", {"-type", "Palette"}, 2},
  };
  for (const auto& K : Kinds)
    for (const int Depth : {8, 16})
      for (const bool Rle : {false, true}) {
        // Asked for 16 bits, the writer gives an indexed file an 8-bit header over 16-bit
        // indices: a file that lies, not one to compare.
        if (K.Mode == 2 && Depth == 16) continue;
        Cases.push_back({std::string(K.Name) + "_" + std::to_string(Depth) + (Rle ? "_rle" : "_raw"), K.Options, Depth,
                         Rle, K.Mode, uint16_t(Depth), K.Mode == 2});
      }
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Psd, MagickFiles, ::testing::ValuesIn(MagickCases()), mq::test::TCaseName());

// ---------------------------------------------------------------------------------------------
// The shared samples.

// The stored channels of a raw sample, decoded here: the planes after the compression word.
TBytes RawPlanes(const TBytes& F) { return TBytes(F.begin() + long(CompressionAt(F) + 2), F.end()); }

TEST(PsdSamples, EachLoadsAsImageMagickDecodesItOrFailsWithTheReadersMessage) {
  const struct {
    const char* File;
    int Tolerance;  // -1: ImageMagick is no reference (checked below)
    std::string Error;
  } Samples[] = {
      {"hopper.psd", 0, ""},
      {"rgba.psd", 0, ""},
      {"five_channels.psd", 0, ""},
      {"negative_layer_count.psd", 0, ""},
      {"psd-oob-write.psd", 0, ""},
      {"1layer.psd", 0, ""},
      {"gray0.psd", 0, ""},
      {"4x4_1bit_bitmap.psd", 0, ""},
      {"4x4_8bit_grayscale.psd", 0, ""},
      {"4x4_8bit_rgb.psd", 0, ""},
      {"4x4_8bit_rgba.psd", 0, ""},
      {"4x4_8bit_cmyk.psd", 0, ""},
      {"4x4_8bit_duotone.psd", 0, ""},
      {"4x4_16bit_rgb.psd", 1, ""},
      {"4x4_16bit_multichannel.psd", 1, ""},
      {"16bit5x5.psd", 1, ""},
      {"4x4_8bit_index_color.psd", -1, ""},
      {"4x4_8bit_lab.psd", -1, ""},
      {"32bit5x5.psd", -1, InvalidColor},
      {"16bit5x5.psb", -1, InvalidImage},
      {"combined_larger_than_size.psd", -1, InvalidImage},
  };
  for (const auto& S : Samples) {
    SCOPED_TRACE(S.File);
    const std::string Path = mqtest::TestData(std::string("psd/") + S.File);
    const TBytes F = mqtest::ReadAll(Path);
    ASSERT_FALSE(F.empty());
    TPSDGraphic G;
    EXPECT_EQ(Load(G, F), S.Error);
    TPxDIB D;
    const bool Loaded = LoadImageIntoDIB(D, Path);
    EXPECT_EQ(Loaded, S.Error.empty());
    if (!Loaded) continue;
    ExpectSame(mqtest::RgbOf(D), RgbOf(G));
    if (S.Tolerance >= 0) {
      mqtest::Rgb Want;
      ASSERT_TRUE(mqtest::DecodeIndependently(Path, Want));
      ExpectSame(mqtest::RgbOf(D), Want, S.Tolerance);
    }
  }
  // The large-document layout is no Photoshop file of this reader's: its content test refuses it.
  const TBytes Psb = mqtest::ReadAll(mqtest::TestData("psd/16bit5x5.psb"));
  TReadOnlyMemoryStream S(Psb.data(), int64_t(Psb.size()));
  EXPECT_FALSE(TPSDGraphic::IsReadableStream(S));
}

TEST(PsdSamples, IndexedAndLabSamplesGiveTheirOwnColours) {
  // ImageMagick refuses the indexed sample: its palette (768 bytes of planes) decoded here.
  {
    const TBytes F = mqtest::ReadAll(mqtest::TestData("psd/4x4_8bit_index_color.psd"));
    TPSDGraphic G;
    ASSERT_EQ(Load(G, F), "");
    EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf8bit);
    const uint8_t* Map = F.data() + 30;
    const TBytes Index = RawPlanes(F);
    const mqtest::Rgb Want = Solid(4, 4, [&](int X, int Y) {
      const uint8_t I = Index[size_t(Y * 4 + X)];
      return std::array<uint8_t, 3>{Map[I], Map[256 + I], Map[512 + I]};
    });
    ExpectSame(RgbOf(G), Want);
  }
  // Lab: the colour manager's conversion of the three planes, L* and a*, b* over 0..255.
  {
    const TBytes F = mqtest::ReadAll(mqtest::TestData("psd/4x4_8bit_lab.psd"));
    TPSDGraphic G;
    ASSERT_EQ(Load(G, F), "");
    const TBytes P = RawPlanes(F);
    ASSERT_EQ(P.size(), 48u);
    TColorManager M;
    M.SetSourceColorScheme(csLab);
    M.SetTargetColorScheme(csBGR);
    M.SourceOptions = coLabFullRangeL | coLabUnsignedAB;
    for (int Y = 0; Y < 4; ++Y) {
      uint8_t Want[12];
      M.ConvertRow({P.data() + Y * 4, P.data() + 16 + Y * 4, P.data() + 32 + Y * 4}, 4, Want, 12, 4, 0xFF);
      EXPECT_EQ(0, std::memcmp(G.ScanLine(Y), Want, 12)) << Y;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Modes ImageMagick does not write, built here.

TEST(PsdBuilt, BitmapModeGivesItsRealPicture) {
  // One bit a pixel, set for black; rows of whole bytes. 13 pixels: the last byte is partly used.
  for (const uint16_t Compression : {0, 1}) {
    PsdSpec S;
    S.Mode = 0;
    S.Depth = 1;
    S.Width = 13;
    S.Height = 5;
    S.Compression = Compression;
    const auto Black = [](uint32_t X, uint32_t Y) { return (X * 3 + Y) % 5 < 2 || X == 12; };
    S.Planes = {mqtest::PsdPlane(S, [&](uint32_t X, uint32_t Y) { return Black(X, Y) ? 1u : 0u; })};
    TPSDGraphic G;
    ASSERT_EQ(Load(G, mqtest::BuildPsd(S)), "");
    EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf1bit);
    ExpectSame(RgbOf(G), Solid(13, 5, [&](int X, int Y) {
                 const uint8_t V = Black(uint32_t(X), uint32_t(Y)) ? 0 : 255;
                 return std::array<uint8_t, 3>{V, V, V};
               }));
  }
}

TEST(PsdBuilt, SixteenBitGrayAndDuotoneAreNarrowedFromTheWholeSample) {
  const auto Level = [](uint32_t X, uint32_t Y) { return (X * 4099 + Y * 20011) % 65536; };
  for (const uint16_t Mode : {1, 8})
    for (const uint16_t Compression : {0, 1}) {
      PsdSpec S;
      S.Mode = Mode;
      S.Depth = 16;
      S.Width = 31;
      S.Height = 7;
      S.Compression = Compression;
      // A duotone file's colour mode data (its inks) are passed over.
      if (Mode == 8) S.ColorData = TBytes(524, 0x5A);
      S.Planes = {mqtest::PsdPlane(S, Level)};
      ExpectSame(Picture(S), Solid(31, 7, [&](int X, int Y) {
                   const uint8_t V = Narrow16(uint16_t(Level(uint32_t(X), uint32_t(Y))));
                   return std::array<uint8_t, 3>{V, V, V};
                 }));
    }
}

// The same picture at 8 and at 16 bits (each sample v as v × 257) gives the same pixels, in
// every mode and both storages.
TEST(PsdBuilt, SixteenBitFilesGiveTheirEightBitPicture) {
  const struct {
    const char* Name;
    uint16_t Mode;
    int Channels;
  } Modes[] = {{"gray", 1, 1}, {"rgb", 3, 3}, {"rgba", 3, 4}, {"cmyk", 4, 4}, {"lab", 9, 3}, {"multichannel", 7, 3}};
  for (const auto& M : Modes)
    for (const uint16_t Compression : {0, 1}) {
      SCOPED_TRACE(std::string(M.Name) + (Compression ? " packbits" : " raw"));
      PsdSpec S8;
      S8.Mode = M.Mode;
      S8.Width = 19;
      S8.Height = 6;
      S8.Compression = Compression;
      PsdSpec S16 = S8;
      S16.Depth = 16;
      for (int K = 0; K < M.Channels; ++K) {
        const auto V = [K](uint32_t X, uint32_t Y) { return X < 5 ? 77u : (X * 37 + Y * 91 + uint32_t(K) * 53) % 256; };
        S8.Planes.push_back(mqtest::PsdPlane(S8, V));
        S16.Planes.push_back(mqtest::PsdPlane(S16, [&](uint32_t X, uint32_t Y) { return V(X, Y) * 257; }));
      }
      const mqtest::Rgb Eight = Picture(S8);
      ExpectSame(Picture(S16), Eight);
    }
}

TEST(PsdBuilt, CmykBytesAreInkInvertedBeforeConversion) {
  // A file byte of 255 is no ink: all four at 255 give white, a cyan byte of 0 full cyan.
  PsdSpec S;
  S.Mode = 4;
  S.Width = 2;
  S.Height = 1;
  S.Planes = {{255, 0}, {255, 255}, {255, 255}, {255, 255}};
  ExpectSame(Picture(S), Solid(2, 1, [](int X, int) {
               return X == 0 ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 255, 255};
             }));
}

TEST(PsdBuilt, ExtraChannelsAreNeitherConvertedNorNeeded) {
  // RGB with five channels: the first four as RGBA; the fifth's data may even be missing.
  PsdSpec S;
  S.Width = 3;
  S.Height = 2;
  for (int K = 0; K < 5; ++K) S.Planes.push_back(TBytes(6, uint8_t(10 + K * 40)));
  S.DataBytes = 4 * 6;
  TPSDGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsd(S)), "");
  EXPECT_EQ(G.ImageProperties.ColorScheme, csRGBA);
  ASSERT_EQ(G.PixelFormat(), TPixelFormat::pf32bit);
  EXPECT_EQ(TBytes(G.ScanLine(1), G.ScanLine(1) + 4), (TBytes{90, 50, 10, 130}));
  // Gray with an alpha channel: the gray plane alone.
  PsdSpec A;
  A.Mode = 1;
  A.Width = 3;
  A.Height = 2;
  A.Compression = 1;
  A.Planes = {TBytes{1, 2, 3, 4, 5, 6}, TBytes(6, 0xEE)};
  ExpectSame(Picture(A), Solid(3, 2, [](int X, int Y) {
               const uint8_t V = uint8_t(1 + Y * 3 + X);
               return std::array<uint8_t, 3>{V, V, V};
             }));
}

// ---------------------------------------------------------------------------------------------
// Hostile files.

PsdSpec Indexed(TBytes ColorData) {
  PsdSpec S;
  S.Mode = 2;
  S.Width = 4;
  S.Height = 1;
  S.ColorData = std::move(ColorData);
  S.Planes = {{0, 9, 200, 255}};
  return S;
}

TEST(PsdHostile, ColourModeDataGiveAtMost256Entries) {
  // Longer than the 768-byte palette: 256 entries, the planes 256 apart as always.
  TBytes Long(3000);
  for (size_t I = 0; I < Long.size(); ++I) Long[I] = uint8_t(I * 7 + I / 256);
  {
    TPSDGraphic G;
    ASSERT_EQ(Load(G, mqtest::BuildPsd(Indexed(Long))), "");
    EXPECT_EQ(PaletteEntryCount(G.GetPalette()), 256);
    ExpectSame(RgbOf(G), Solid(4, 1, [&](int X, int) {
                 const size_t I = TBytes{0, 9, 200, 255}[size_t(X)];
                 return std::array<uint8_t, 3>{Long[I], Long[256 + I], Long[512 + I]};
               }));
  }
  // Shorter: 10 entries 10 apart; indices beyond them are black.
  TBytes Short(30);
  for (size_t I = 0; I < Short.size(); ++I) Short[I] = uint8_t(100 + I);
  TPSDGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsd(Indexed(Short))), "");
  const mqtest::Rgb Got = RgbOf(G);
  EXPECT_EQ(TBytes(Got.At(0, 0), Got.At(0, 0) + 3), (TBytes{100, 110, 120}));
  EXPECT_EQ(TBytes(Got.At(1, 0), Got.At(1, 0) + 3), (TBytes{109, 119, 129}));
  EXPECT_EQ(TBytes(Got.At(2, 0), Got.At(2, 0) + 3), (TBytes{0, 0, 0}));
}

PsdSpec Rgb8(int Channels, uint16_t Mode = 3) {
  PsdSpec S;
  S.Mode = Mode;
  for (int K = 0; K < Channels; ++K) S.Planes.push_back(TBytes(12, uint8_t(K * 30)));
  return S;
}

struct THostile {
  std::string Name;
  std::function<PsdSpec()> Make;
  std::string Error;  // empty: it loads
  size_t Cut = 0;     // the file cut to this many bytes
};

class PsdHostileFiles : public ::testing::TestWithParam<THostile> {};

TEST_P(PsdHostileFiles, FailWithTheReadersMessageOrLoadWhatTheyHold) {
  TBytes F = mqtest::BuildPsd(GetParam().Make());
  if (GetParam().Cut) F.resize(GetParam().Cut);
  TPSDGraphic G;
  EXPECT_EQ(Load(G, F), GetParam().Error);
  if (GetParam().Error.empty()) {
    EXPECT_GT(G.Width(), 0);
  } else {
    EXPECT_TRUE(G.Empty());
  }
}

std::vector<THostile> HostileCases() {
  std::vector<THostile> C;
  // Fewer channels than the mode converts.
  C.push_back({"cmyk with three channels", [] { return Rgb8(3, 4); }, SampleCount});
  C.push_back({"rgb with two channels", [] { return Rgb8(2); }, SampleCount});
  C.push_back({"rgb with one channel", [] { return Rgb8(1); }, SampleCount});
  C.push_back({"lab with two channels", [] { return Rgb8(2, 9); }, SampleCount});
  C.push_back({"multichannel with two channels", [] { return Rgb8(2, 7); }, SampleCount});
  C.push_back({"gray without channels", [] { auto S = Rgb8(0, 1); return S; }, SampleCount});
  C.push_back({"lab with an alpha channel", [] { return Rgb8(4, 9); }, ""});
  // Depths, modes and compressions the reader has no reading for.
  for (const uint16_t Depth : {0, 2, 4, 32, 264})
    C.push_back({"depth " + std::to_string(Depth), [Depth] { auto S = Rgb8(3); S.Depth = Depth; return S; }, InvalidColor});
  C.push_back({"rgb of one bit", [] { auto S = Rgb8(3); S.Depth = 1; return S; },
               "Color conversion failed. Could not find a proper method."});
  C.push_back({"mode 5", [] { auto S = Rgb8(3); S.Mode = 5; return S; }, InvalidColor});
  C.push_back({"zip compression", [] { auto S = Rgb8(3); S.Compression = 2; return S; },
               "Cannot load image. The compression scheme is not supported for PSD or PDD files."});
  C.push_back({"version 2", [] { auto S = Rgb8(3); S.Version = 2; return S; }, InvalidImage});
  C.push_back({"lower-case signature", [] { auto S = Rgb8(3); S.Signature = "8bps"; return S; }, InvalidImage});
  // Sizes beyond the limits.
  C.push_back({"no width", [] { auto S = Rgb8(3); S.Width = 0; return S; }, InvalidImage});
  C.push_back({"width over 65535", [] { auto S = Rgb8(3); S.Width = 65536; return S; }, InvalidImage});
  C.push_back({"2^32 - 1 rows", [] { auto S = Rgb8(3); S.Height = 0xFFFFFFFF; return S; }, InvalidImage});
  C.push_back({"over 2^28 pixels", [] { auto S = Rgb8(3); S.Width = 65535; S.Height = 4097; return S; }, InvalidImage});
  // Sections, data and tables longer than the file.
  C.push_back({"colour data beyond the file", [] { auto S = Rgb8(3); S.ColorDataLength = 100000; return S; }, InvalidImage});
  C.push_back({"resources beyond the file", [] { auto S = Rgb8(3); S.ResourcesLength = 0x7FFFFFFF; return S; }, InvalidImage});
  C.push_back({"layers beyond the file", [] { auto S = Rgb8(3); S.LayerInfoLength = 0xFFFFFFFF; return S; }, InvalidImage});
  C.push_back({"raw data cut", [] { auto S = Rgb8(3); S.DataBytes = 35; return S; }, InvalidImage});
  C.push_back({"header cut", [] { return Rgb8(3); }, InvalidImage, 20});
  C.push_back({"compression word cut", [] { return Rgb8(3); }, InvalidImage, 26 + 12 + 12 + 4 + 1});
  C.push_back({"row counts beyond the file", [] {
                 auto S = Rgb8(3);
                 S.Compression = 1;
                 S.Height = 60000;
                 S.Planes.clear();
                 S.Channels = 3;
                 return S;
               },
               InvalidImage});
  C.push_back({"row counts summing beyond the file", [] {
                 auto S = Rgb8(3);
                 S.Compression = 1;
                 S.RowCounts = std::vector<uint16_t>(9, 65535);
                 return S;
               },
               InvalidImage});
  C.push_back({"a large picture from a few packed bytes", [] {
                 auto S = Rgb8(3);
                 S.Compression = 1;
                 S.Width = 60000;
                 S.Height = 2000;
                 S.Planes.clear();
                 S.Channels = 3;
                 S.RowCounts = std::vector<uint16_t>(3 * 2000, 2);
                 S.DataBytes = 0;
                 return S;
               },
               InvalidImage});
  return C;
}

INSTANTIATE_TEST_SUITE_P(Psd, PsdHostileFiles, ::testing::ValuesIn(HostileCases()), mq::test::TCaseName());

TEST(PsdHostile, PackedRowsLongerOrShorterThanTheirRowStayInTheirRow) {
  // Row 0: a run of 128 into a row of 4; row 1: one literal byte; row 2: a count of 0.
  PsdSpec S;
  S.Mode = 1;
  S.Width = 4;
  S.Height = 3;
  S.Compression = 1;
  S.Planes = {TBytes(12)};
  S.RowCounts = {2, 2, 0};
  TBytes F = mqtest::BuildPsd(S);
  const size_t Data = CompressionAt(F) + 2 + 3 * 2;
  F.resize(Data);
  F.insert(F.end(), {0x81, 0x44, 0x00, 0x09});
  TPSDGraphic G;
  ASSERT_EQ(Load(G, F), "");
  EXPECT_EQ(TBytes(G.ScanLine(0), G.ScanLine(0) + 4), (TBytes{0x44, 0x44, 0x44, 0x44}));
  EXPECT_EQ(TBytes(G.ScanLine(1), G.ScanLine(1) + 4), (TBytes{0x09, 0, 0, 0}));
  EXPECT_EQ(TBytes(G.ScanLine(2), G.ScanLine(2) + 4), (TBytes{0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------
// The content test and the registry.

TEST(PsdContent, TheTestPeeksAndTheRegistryPicksThePhotoshopReader) {
  PsdSpec S = Rgb8(3);
  TBytes F = mqtest::BuildPsd(S);
  TBytes Lead(5, 0);
  Lead.insert(Lead.end(), F.begin(), F.end());
  TReadOnlyMemoryStream M(Lead.data(), int64_t(Lead.size()));
  M.Seek(5, TSeekOrigin::soBeginning);
  EXPECT_TRUE(TPSDGraphic::IsReadableStream(M));
  EXPECT_EQ(M.Position(), 5);
  // The letter case of the signature does not count here; the load refuses it.
  F[1] = 'b';
  F[2] = 'p';
  TReadOnlyMemoryStream Lower(F.data(), int64_t(F.size()));
  EXPECT_TRUE(TPSDGraphic::IsReadableStream(Lower));
  // 26 bytes are not enough, nor another version.
  F[1] = 'B';
  F[2] = 'P';
  TReadOnlyMemoryStream Short(F.data(), 26);
  EXPECT_FALSE(TPSDGraphic::IsReadableStream(Short));
  F[5] = 2;
  TReadOnlyMemoryStream Version(F.data(), int64_t(F.size()));
  EXPECT_FALSE(TPSDGraphic::IsReadableStream(Version));
  F[5] = 1;
  TReadOnlyMemoryStream Good(F.data(), int64_t(F.size()));
  EXPECT_EQ(GraphicFormatList().ClassByContent(Good), &TPSDGraphic::ClassInfo);
  EXPECT_EQ(DetectStreamFormat(Good), gfPSD);
}

TEST(PsdContent, TheHeaderRecord) {
  PsdSpec S = Rgb8(3);
  S.Compression = 1;
  TPSDGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsd(S)), "");
  const TImageProperties& P = G.ImageProperties;
  EXPECT_EQ(P.Options, ifBigEndian);
  EXPECT_EQ(P.Width, 4u);
  EXPECT_EQ(P.Height, 3u);
  EXPECT_EQ(P.ChannelCount, 3);
  EXPECT_EQ(P.SamplesPerPixel, 3);
  EXPECT_EQ(P.BitsPerSample, 8);
  EXPECT_EQ(P.BitsPerPixel, 24);
  EXPECT_EQ(P.ColorScheme, csRGB);
  EXPECT_EQ(P.Compression, icPackbits);
  PsdSpec B;
  B.Mode = 0;
  B.Depth = 1;
  B.Planes = {mqtest::PsdPlane(B, [](uint32_t, uint32_t) { return 0u; })};
  TPSDGraphic H;
  ASSERT_EQ(Load(H, mqtest::BuildPsd(B)), "");
  EXPECT_EQ(H.ImageProperties.Options, ifBigEndian | ifMinIsWhite);
  EXPECT_EQ(H.ImageProperties.Compression, icNone);
}

}  // namespace
}  // namespace mq
