// The Paint Shop Pro reader on files built here (no Debian tool writes the format): version 3
// and a later version; 1, 4 and 8-bit palettes, grey and 24 bits; raw, run-length and zlib
// channels; layers that do not cover the canvas and layers to pass over; the shared samples;
// and the hostile files, each of which fails with the reader's message or loads what it holds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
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
#include "tests/readers/psp/PspBuilder.h"

namespace mq {
namespace {

using mqtest::PspChannel;
using mqtest::PspLayer;
using mqtest::PspSpec;
using mqtest::TBytes;

const std::string InvalidImage = "Cannot load image. Invalid or unexpected PSP image format.";
const std::string InvalidColor = "Invalid color format in PSP file.";

std::string WriteFile(const std::string& Name, const TBytes& Bytes) { return mqtest::WriteFixture(Name, Bytes); }
std::string Load(TPSPGraphic& G, const TBytes& Bytes) { return mqtest::LoadReader(G, Bytes); }
mqtest::Rgb RgbOf(const TBitmap& B) { return mqtest::RgbOfBitmap(B); }

// ---------------------------------------------------------------------------------------------
// Pictures and what they should give.

// Pixel values of a stored rectangle: Width x Height samples, one plane.
struct TPlane {
  int64_t W = 0, H = 0;
  std::vector<uint32_t> V;
  uint32_t At(int64_t X, int64_t Y) const { return V[size_t(Y * W + X)]; }
};

TPlane MakePlane(int64_t W, int64_t H, int Depth, uint32_t Seed) {
  TPlane P{W, H, {}};
  const uint32_t Max = Depth == 24 ? 255 : (1u << Depth) - 1;
  for (int64_t Y = 0; Y < H; ++Y)
    for (int64_t X = 0; X < W; ++X)
      P.V.push_back(X < 4 ? Seed % (Max + 1) : uint32_t(X * 7 + Y * 13 + Seed * 29 + (X * Y) % 5) % (Max + 1));
  return P;
}

// The stored rows of a plane, packed as the format packs them.
TBytes Pack(const TPlane& P, int Depth) {
  const size_t Row = mqtest::PspRowSize(Depth, P.W);
  TBytes B(Row * size_t(P.H), 0);
  const int Bits = Depth == 24 ? 8 : Depth;
  for (int64_t Y = 0; Y < P.H; ++Y)
    for (int64_t X = 0; X < P.W; ++X) {
      const uint32_t V = P.At(X, Y);
      uint8_t& Byte = B[size_t(Y) * Row + size_t(X * Bits / 8)];
      Byte = uint8_t(Byte | (V << (8 - Bits - (X * Bits) % 8)));
    }
  return B;
}

TBytes Palette(int Entries) {
  TBytes P;
  for (int I = 0; I < Entries; ++I) P.insert(P.end(), {uint8_t(I * 3), uint8_t(255 - I), uint8_t(I * 7 + 1), 0});
  return P;
}

// A file of Depth bits with one raster layer at (Left, Top) of W x H stored pixels (the canvas
// when 0), its planes made from Seed, and what the canvas then shows.
struct TBuilt {
  PspSpec Spec;
  std::vector<TPlane> Planes;  // red, green, blue; or the one of indices or grey
  int64_t Left = 0, Top = 0;
};

TBuilt Build(uint16_t Major, int Depth, bool Grey, uint16_t Compression, int32_t Width = 23, int32_t Height = 9,
             int32_t Left = 0, int32_t Top = 0, int32_t W = 0, int32_t H = 0) {
  TBuilt B;
  PspSpec& S = B.Spec;
  S.Major = Major;
  S.Depth = uint16_t(Depth);
  S.Grey = Grey;
  S.Compression = Compression;
  S.Width = Width;
  S.Height = Height;
  if (Depth != 24 && !Grey) S.Palette = Palette(1 << Depth);
  PspLayer L;
  L.Type = Major == 3 ? 0 : 1;
  if (W == 0) {
    W = Width;
    H = Height;
  }
  L.Rect[0] = Left;
  L.Rect[1] = Top;
  L.Rect[2] = Left + W;
  L.Rect[3] = Top + H;
  B.Left = Left;
  B.Top = Top;
  const int Planes = Depth == 24 ? 3 : 1;
  for (int K = 0; K < Planes; ++K) {
    B.Planes.push_back(MakePlane(W, H, Depth, uint32_t(K * 5 + 1)));
    PspChannel C;
    C.ChannelType = uint16_t(Depth == 24 ? K + 1 : 0);
    C.Data = Pack(B.Planes.back(), Depth);
    L.Channels.push_back(C);
  }
  S.Layers.push_back(L);
  return B;
}

mqtest::Rgb Expected(const TBuilt& B) {
  const PspSpec& S = B.Spec;
  mqtest::Rgb R;
  R.W = S.Width;
  R.H = S.Height;
  for (int64_t Y = 0; Y < S.Height; ++Y)
    for (int64_t X = 0; X < S.Width; ++X) {
      uint32_t V[3] = {0, 0, 0};
      const int64_t SX = X - B.Left, SY = Y - B.Top;
      for (size_t K = 0; K < B.Planes.size(); ++K)
        if (SX >= 0 && SY >= 0 && SX < B.Planes[K].W && SY < B.Planes[K].H) V[K] = B.Planes[K].At(SX, SY);
      if (S.Depth == 24) {
        R.Px.insert(R.Px.end(), {uint8_t(V[0]), uint8_t(V[1]), uint8_t(V[2])});
      } else if (S.Grey) {
        const uint8_t G = uint8_t(V[0] * 255 / ((1u << S.Depth) - 1));
        R.Px.insert(R.Px.end(), {G, G, G});
      } else {
        const uint8_t* E = &S.Palette[V[0] * 4];
        R.Px.insert(R.Px.end(), {E[2], E[1], E[0]});
      }
    }
  return R;
}

void ExpectPicture(const TBitmap& G, const mqtest::Rgb& Want) {
  const mqtest::Rgb Got = RgbOf(G);
  ASSERT_EQ(Got.W, Want.W);
  ASSERT_EQ(Got.H, Want.H);
  EXPECT_EQ(mqtest::MaxDifference(Got, Want), 0);
}

// ---------------------------------------------------------------------------------------------
// Every layout, depth and compression.

struct TKindCase {
  std::string Name;
  uint16_t Major;
  int Depth;
  bool Grey;
  uint16_t Compression;
};

class PspKinds : public ::testing::TestWithParam<TKindCase> {};

TEST_P(PspKinds, LoadTheirLayerAsBuilt) {
  const TKindCase& C = GetParam();
  const TBuilt B = Build(C.Major, C.Depth, C.Grey, C.Compression);
  const TBytes F = mqtest::BuildPsp(B.Spec);
  TPSPGraphic G;
  ASSERT_EQ(Load(G, F), "");
  const TPixelFormat Want = C.Depth == 24 ? TPixelFormat::pf24bit
                            : C.Depth == 1 ? TPixelFormat::pf1bit
                            : C.Depth == 4 ? TPixelFormat::pf4bit
                                           : TPixelFormat::pf8bit;
  EXPECT_EQ(G.PixelFormat(), Want);
  ExpectPicture(G, Expected(B));
  // And the whole road: the imaging layer refuses the file, the registry's reader takes it.
  const std::string Path = WriteFile(C.Name + ".psp", F);
  EXPECT_EQ(DetectFileFormat(Path, false), gfPSP);
  TPxDIB D;
  ASSERT_TRUE(LoadImageIntoDIB(D, Path));
  EXPECT_EQ(mqtest::MaxDifference(mqtest::RgbOf(D), Expected(B)), 0);
}

std::vector<TKindCase> KindCases() {
  std::vector<TKindCase> Cases;
  const char* Compressions[] = {"raw", "rle", "zlib"};
  for (const uint16_t Major : {3, 5, 8})
    for (const auto& [Depth, Grey] : std::vector<std::pair<int, bool>>{{1, false}, {4, false}, {8, false}, {8, true}, {24, false}})
      for (uint16_t Compression = 0; Compression < 3; ++Compression)
        Cases.push_back({"v" + std::to_string(Major) + "_" + std::to_string(Depth) + (Grey ? "grey" : "") + "_" +
                             Compressions[Compression],
                         Major, Depth, Grey, Compression});
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Psp, PspKinds, ::testing::ValuesIn(KindCases()), mq::test::TCaseName());

// ---------------------------------------------------------------------------------------------
// Layers.

TEST(PspLayers, AStoredRectangleIsPlacedWhereTheLayerLies) {
  // Smaller than the canvas, beyond each edge, and at odd offsets for packed depths.
  const struct {
    int32_t Left, Top, W, H;
  } Places[] = {{3, 2, 7, 4}, {-5, -1, 9, 5}, {17, 6, 11, 8}, {0, 0, 40, 20}, {-3, 0, 40, 9}};
  for (const auto& P : Places)
    for (const int Depth : {1, 4, 8, 24})
      for (const uint16_t Major : {3, 8}) {
        SCOPED_TRACE(std::to_string(P.Left) + "," + std::to_string(P.Top) + " " + std::to_string(Depth) + " bits v" +
                     std::to_string(Major));
        const TBuilt B = Build(Major, Depth, false, 2, 23, 9, P.Left, P.Top, P.W, P.H);
        TPSPGraphic G;
        ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
        ExpectPicture(G, Expected(B));
      }
}

TEST(PspLayers, TheFirstRasterLayerIsTakenOthersArePassedOver) {
  for (const uint16_t Major : {3, 6}) {
    SCOPED_TRACE(Major);
    const TBuilt Drawn = Build(Major, 24, false, 1);
    TBuilt B = Build(Major, 24, false, 1);
    for (auto& C : B.Spec.Layers[0].Channels) std::fill(C.Data.begin(), C.Data.end(), 0x11);
    PspSpec S = Drawn.Spec;
    // Not raster: version 3's layer type 1, a later version's 2 (floating selection) and 3
    // (vector). An empty layer stores nothing to draw.
    PspLayer Skipped = B.Spec.Layers[0];
    Skipped.Type = Major == 3 ? 1 : 2;
    PspLayer Vector = Skipped;
    Vector.Type = Major == 3 ? 4 : 3;
    Vector.Channels.clear();
    PspLayer Empty = B.Spec.Layers[0];
    Empty.Saved[0] = Empty.Saved[2] = 5;
    Empty.Saved[3] = 3;
    // Only the first raster layer is drawn: the one after it leaves no mark.
    S.Layers = {Skipped, Vector, Empty, Drawn.Spec.Layers[0], B.Spec.Layers[0]};
    TPSPGraphic G;
    ASSERT_EQ(Load(G, mqtest::BuildPsp(S)), "");
    ExpectPicture(G, Expected(Drawn));
  }
}

TEST(PspLayers, MoreThanThreeChannelsGiveAlphaFromTheTransparency) {
  TBuilt B = Build(8, 24, false, 2, 6, 2);
  PspChannel Mask;
  Mask.BitmapType = 1;
  Mask.Data = {0, 50, 100, 150, 200, 250, 1, 2, 3, 4, 5, 6};
  // A user mask (its own rectangle) is neither alpha nor picture.
  PspChannel User = Mask;
  User.BitmapType = 2;
  User.Data = TBytes(12, 0x77);
  B.Spec.Layers[0].Channels.insert(B.Spec.Layers[0].Channels.begin(), Mask);
  B.Spec.Layers[0].Channels.push_back(User);
  TPSPGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
  ASSERT_EQ(G.PixelFormat(), TPixelFormat::pf32bit);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 6; ++X) EXPECT_EQ(G.ScanLine(Y)[4 * X + 3], Mask.Data[size_t(Y * 6 + X)]);
  ExpectPicture(G, Expected(B));
}

TEST(PspLayers, AnIndexedLayersTransparencyDoesNotReplaceItsPicture) {
  TBuilt B = Build(6, 8, false, 0, 4, 2);
  PspChannel Mask;
  Mask.BitmapType = 1;
  Mask.Data = TBytes(8, 0xFF);
  B.Spec.Layers[0].Channels.push_back(Mask);
  TPSPGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf8bit);
  ExpectPicture(G, Expected(B));
}

TEST(PspLayers, ExtensionBlocksBeforeTheBitmapChunkArePassedOver) {
  TBuilt B = Build(10, 24, false, 2);
  B.Spec.Layers[0].ExtensionBlock = true;
  TPSPGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
  ExpectPicture(G, Expected(B));
}

// ---------------------------------------------------------------------------------------------
// The shared samples: version 8 and 10 files of 24 bits with zlib channels, each a white first
// layer (the others hold the drawing); the version-8 ones with a transparency channel.

TEST(PspSamples, LoadTheirFirstLayer) {
  const struct {
    const char* File;
    int W, H;
    TPixelFormat Format;
  } Samples[] = {
      {"CurveMethods.pspimage", 20, 45, TPixelFormat::pf32bit},
      {"MaskStarShapes.pspimage", 100, 92, TPixelFormat::pf32bit},
      {"exif_PSP.psp", 8, 8, TPixelFormat::pf24bit},
  };
  for (const auto& S : Samples) {
    SCOPED_TRACE(S.File);
    const std::string Path = mqtest::TestData(std::string("psp/") + S.File);
    TPSPGraphic G;
    ASSERT_EQ(Load(G, mqtest::ReadAll(Path)), "");
    EXPECT_EQ(G.PixelFormat(), S.Format);
    EXPECT_EQ(G.ImageProperties.Compression, icDeflate);
    mqtest::Rgb White;
    White.W = S.W;
    White.H = S.H;
    White.Px.assign(size_t(S.W * S.H * 3), 255);
    ExpectPicture(G, White);
    TPxDIB D;
    ASSERT_TRUE(LoadImageIntoDIB(D, Path));
    EXPECT_EQ(mqtest::MaxDifference(mqtest::RgbOf(D), White), 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Hostile files.

TEST(PspHostile, APaletteOfMoreThan256EntriesGivesItsFirst256) {
  TBuilt B = Build(5, 8, false, 0, 16, 16);
  B.Spec.Palette = Palette(300);
  TPSPGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
  EXPECT_EQ(PaletteEntryCount(G.GetPalette()), 256);
  ExpectPicture(G, Expected(B));
  // A count far beyond the entries the file holds: refused.
  B.Spec.Palette = Palette(4);
  B.Spec.PaletteCount = 0x7FFFFFFF;
  TPSPGraphic H;
  EXPECT_EQ(Load(H, mqtest::BuildPsp(B.Spec)), InvalidImage);
}

TEST(PspHostile, ChannelLengthsThatLieReadNoMoreThanTheRowsNeed) {
  // Raw channels whose lengths claim more than the rows: the rows are read, no more.
  for (const int64_t Uncompressed : {int64_t{0}, int64_t{10}, int64_t{0xFFFFFFFF}}) {
    TBuilt B = Build(5, 24, false, 0, 7, 3);
    for (auto& C : B.Spec.Layers[0].Channels) {
      C.Stored = C.Data;
      C.Stored.resize(C.Data.size() + 50, 0xEE);
      C.Uncompressed = Uncompressed;
    }
    TPSPGraphic G;
    ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "") << Uncompressed;
    ExpectPicture(G, Expected(B));
  }
  // Compressed channels whose uncompressed length is beyond all bounds.
  for (const uint16_t Compression : {1, 2}) {
    TBuilt B = Build(5, 24, false, Compression, 7, 3);
    for (auto& C : B.Spec.Layers[0].Channels) C.Uncompressed = 0xFFFFFFFF;
    TPSPGraphic G;
    ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
    ExpectPicture(G, Expected(B));
  }
}

struct THostile {
  std::string Name;
  std::function<TBytes()> Make;
  std::string Error;  // empty: it loads
};

class PspHostileFiles : public ::testing::TestWithParam<THostile> {};

TEST_P(PspHostileFiles, FailWithTheReadersMessageOrLoadWhatTheyHold) {
  TPSPGraphic G;
  EXPECT_EQ(Load(G, GetParam().Make()), GetParam().Error);
  if (GetParam().Error.empty())
    EXPECT_GT(G.Width(), 0);
  else
    EXPECT_TRUE(G.Empty());
}

// A built file changed by Edit.
std::function<TBytes()> Edited(std::function<void(PspSpec&)> Edit, uint16_t Major = 5, int Depth = 24,
                               uint16_t Compression = 0) {
  return [=] {
    TBuilt B = Build(Major, Depth, false, Compression, 7, 3);
    Edit(B.Spec);
    return mqtest::BuildPsp(B.Spec);
  };
}

std::vector<THostile> HostileCases() {
  std::vector<THostile> C;
  const std::string Scheme = "Cannot load image. The compression scheme is not supported for PSP files.";
  // The header and the attributes.
  C.push_back({"depth 16", Edited([](PspSpec& S) { S.Depth = 16; }), InvalidColor});
  C.push_back({"depth 0", Edited([](PspSpec& S) { S.Depth = 0; }), InvalidColor});
  C.push_back({"depth 280", Edited([](PspSpec& S) { S.Depth = 280; }), InvalidColor});
  C.push_back({"jpeg channels", Edited([](PspSpec& S) { S.Compression = 3; }), Scheme});
  C.push_back({"compression 9", Edited([](PspSpec& S) { S.Compression = 9; }), Scheme});
  C.push_back({"no width", Edited([](PspSpec& S) { S.Width = 0; }), InvalidImage});
  C.push_back({"width over 65535", Edited([](PspSpec& S) { S.Width = 70000; }), InvalidImage});
  C.push_back({"negative height", Edited([](PspSpec& S) { S.Height = -3; }), InvalidImage});
  C.push_back({"major version 2", Edited([](PspSpec& S) { S.Major = 2; }), InvalidImage});
  C.push_back({"another signature", Edited([](PspSpec& S) { S.Signature = "Paint Shop Pro Image Fil!"; }), InvalidImage});
  C.push_back({"first block not the attributes", Edited([](PspSpec& S) { S.FirstBlockType = 2; }), InvalidImage});
  C.push_back({"version 3, first block not the attributes", Edited([](PspSpec& S) { S.FirstBlockType = 3; }, 3),
               InvalidImage});
  C.push_back({"attributes cut", [] {
                 TBytes F = mqtest::BuildPsp(Build(5, 24, false, 0).Spec);
                 F.resize(60);
                 return F;
               },
               InvalidImage});
  // Layers and channels that are missing or cut.
  C.push_back({"no layer start block", Edited([](PspSpec& S) { S.HasLayerStart = false; }), InvalidImage});
  C.push_back({"no layers", Edited([](PspSpec& S) { S.Layers.clear(); }), InvalidImage});
  C.push_back({"a layer start block claiming nothing", Edited([](PspSpec& S) { S.LayerStartLength = 0; }), InvalidImage});
  C.push_back({"a vector layer only", Edited([](PspSpec& S) { S.Layers[0].Type = 3; }), InvalidImage});
  C.push_back({"no blue channel", Edited([](PspSpec& S) { S.Layers[0].Channels.pop_back(); }), InvalidImage});
  C.push_back({"a grey layer without its composite channel", Edited([](PspSpec& S) {
                 S.Grey = true;
                 S.Layers[0].Channels[0].ChannelType = 2;
               }, 5, 8),
               InvalidImage});
  C.push_back({"channels counted but not there", Edited([](PspSpec& S) { S.Layers[0].ChannelCount = 65535; }), ""});
  C.push_back({"a raw channel shorter than its rows", Edited([](PspSpec& S) {
                 S.Layers[0].Channels[1].Stored = TBytes(5, 1);
               }),
               InvalidImage});
  C.push_back({"a channel longer than the file", Edited([](PspSpec& S) { S.Layers[0].Channels[2].Compressed = 1 << 30; }),
               InvalidImage});
  // Two bytes can give 127 at most: not the rows of 200 x 50 pixels.
  C.push_back({"a run-length channel too short for its rows", [] {
                 TBuilt B = Build(5, 24, false, 1, 200, 50);
                 B.Spec.Layers[0].Channels[0].Stored = {0x82, 9};
                 return mqtest::BuildPsp(B.Spec);
               },
               InvalidImage});
  C.push_back({"a run-length channel ending early", Edited([](PspSpec& S) {
                 S.Layers[0].Channels[0].Stored = {0xFF, 9};
               }, 5, 24, 1),
               ""});
  C.push_back({"run-length packets past the channel's end", Edited([](PspSpec& S) {
                 S.Layers[0].Channels[0].Stored = TBytes(30, 0xFF);
               }, 5, 24, 1),
               ""});
  C.push_back({"a broken zlib stream", Edited([](PspSpec& S) {
                 S.Layers[0].Channels[1].Stored = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
               }, 5, 24, 2),
               "LZ77 decompression error."});
  C.push_back({"a zlib stream cut short", Edited([](PspSpec& S) {
                 TBytes Z = mqtest::Deflate(S.Layers[0].Channels[1].Data);
                 Z.resize(Z.size() / 2);
                 S.Layers[0].Channels[1].Stored = Z;
               }, 5, 24, 2),
               ""});
  C.push_back({"a large canvas from a few stored bytes", [] {
                 return mqtest::BuildPsp(Build(5, 24, false, 2, 3000, 2000, 0, 0, 4, 4).Spec);
               },
               InvalidImage});
  C.push_back({"a stored rectangle over the limits", Edited([](PspSpec& S) {
                 S.Layers[0].Rect[2] = 70000;
                 S.Layers[0].Saved[2] = 70000;
                 S.Layers[0].Saved[3] = 3;
               }),
               InvalidImage});
  return C;
}

INSTANTIATE_TEST_SUITE_P(Psp, PspHostileFiles, ::testing::ValuesIn(HostileCases()), mq::test::TCaseName());

TEST(PspHostile, TheBlockWalkAlwaysMovesForward) {
  // A block whose length brings a 32-bit position back to its own start, before and after the
  // layers: the walk ends at the file's end either way.
  for (const uint16_t Major : {3, 5}) {
    TBuilt B = Build(Major, 24, false, 2);
    TBytes Loop = mqtest::PspBlock(Major, 7, TBytes(8, 0));
    const uint32_t Header = Major == 3 ? 14 : 10;
    const uint32_t Wrap = uint32_t(0x100000000ull - Header);
    std::memcpy(&Loop[Header - 4], &Wrap, 4);
    B.Spec.Tail = Loop;
    TPSPGraphic G;
    ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
    ExpectPicture(G, Expected(B));
    // Before the layers: the walk ends there, and no layer was found.
    TBytes F = mqtest::BuildPsp(B.Spec);
    const TBytes Head = mqtest::BuildPsp([&] {
      PspSpec S = B.Spec;
      S.HasLayerStart = false;
      S.Tail.clear();
      return S;
    }());
    TBytes Early = Head;
    Early.insert(Early.end(), Loop.begin(), Loop.end());
    Early.insert(Early.end(), F.begin() + long(Head.size()), F.end());
    TPSPGraphic H;
    EXPECT_EQ(Load(H, Early), InvalidImage);
  }
}

TEST(PspHostile, TruncatedFilesFailWithTheReadersMessage) {
  // Every cut of a small file through its layer and channel blocks: an error or what it holds,
  // never more.
  const TBytes F = mqtest::BuildPsp(Build(5, 24, false, 2, 4, 2).Spec);
  for (size_t N = 0; N < F.size(); ++N) {
    TPSPGraphic G;
    const TBytes Cut(F.begin(), F.begin() + long(N));
    const std::string E = Load(G, Cut);
    EXPECT_TRUE(E == InvalidImage || E.empty()) << N << ": " << E;
  }
}

// ---------------------------------------------------------------------------------------------
// The content test, the registry and the header record.

TEST(PspContent, TheTestPeeksInAnyLetterCase) {
  TBuilt B = Build(5, 8, true, 0);
  B.Spec.Signature = "PAINT SHOP PRO IMAGE FILE";
  TBytes F = mqtest::BuildPsp(B.Spec);
  TBytes Lead(3, 0);
  Lead.insert(Lead.end(), F.begin(), F.end());
  TReadOnlyMemoryStream S(Lead.data(), int64_t(Lead.size()));
  S.Seek(3, TSeekOrigin::soBeginning);
  EXPECT_TRUE(TPSPGraphic::IsReadableStream(S));
  EXPECT_EQ(S.Position(), 3);
  TReadOnlyMemoryStream Whole(F.data(), int64_t(F.size()));
  EXPECT_EQ(GraphicFormatList().ClassByContent(Whole), &TPSPGraphic::ClassInfo);
  EXPECT_EQ(DetectStreamFormat(Whole), gfPSP);
  TPSPGraphic G;
  EXPECT_EQ(Load(G, F), "");
  // 36 bytes are not enough; major version 2 is not the format.
  TReadOnlyMemoryStream Short(F.data(), 36);
  EXPECT_FALSE(TPSPGraphic::IsReadableStream(Short));
  F[32] = 2;
  TReadOnlyMemoryStream Old(F.data(), int64_t(F.size()));
  EXPECT_FALSE(TPSPGraphic::IsReadableStream(Old));
}

TEST(PspContent, TheHeaderRecord) {
  const struct {
    int Depth;
    bool Grey;
    TColorScheme Scheme;
    uint8_t Bits, Samples;
  } Cases[] = {{24, false, csRGB, 8, 3}, {8, true, csGray, 8, 1}, {8, false, csIndexed, 8, 1}, {4, false, csIndexed, 4, 1},
               {1, true, csGray, 1, 1}};
  for (const auto& K : Cases) {
    for (const uint8_t Metric : {1, 2}) {
      TBuilt B = Build(7, K.Depth, K.Grey, 1);
      B.Spec.Metric = Metric;
      B.Spec.Resolution = 100;
      TPSPGraphic G;
      ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
      const TImageProperties& P = G.ImageProperties;
      EXPECT_EQ(P.Version, 7u);
      EXPECT_EQ(P.ColorScheme, K.Scheme);
      EXPECT_EQ(P.BitsPerSample, K.Bits);
      EXPECT_EQ(P.SamplesPerPixel, K.Samples);
      EXPECT_EQ(P.BitsPerPixel, K.Bits * K.Samples);
      EXPECT_EQ(P.Compression, icRLE);
      EXPECT_FLOAT_EQ(P.XResolution, Metric == 2 ? 254.0f : 100.0f);
      EXPECT_FLOAT_EQ(P.YResolution, P.XResolution);
    }
  }
  // A resolution beyond a single's range is infinite, not undefined.
  TBuilt B = Build(7, 24, false, 0);
  B.Spec.Resolution = 1e300;
  TPSPGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
  EXPECT_TRUE(std::isinf(G.ImageProperties.XResolution));
}

TEST(PspContent, AGreyFileWithoutColourBlockGetsARamp) {
  const TBuilt B = Build(5, 8, true, 2);
  TPSPGraphic G;
  ASSERT_EQ(Load(G, mqtest::BuildPsp(B.Spec)), "");
  ASSERT_EQ(PaletteEntryCount(G.GetPalette()), 256);
  EXPECT_EQ(G.GetPalette()->Entries[200].peGreen, 200);
}

}  // namespace
}  // namespace mq
