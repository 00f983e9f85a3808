// The Photo CD reader: packs made by ImageMagick with the rotation byte patched to each value
// and compared with ImageMagick's decode, packs built here whose pixels are known exactly, the
// header record for each resolution, overview packs, and packs cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/readers/simpleb/Fixtures.h"

namespace mq {
namespace {

using mqtest::Bytes;

constexpr size_t Sector = 2048;

// A pack of the given kind whose stored image (W x H at its sector) has the luma Luma(x, y) and
// neutral chroma, so that every pixel is gray at the luma's value.
template <class F>
Bytes BuildPack(bool Overview, int Rotation, F Luma) {
  const int W = Overview ? 192 : 768, H = Overview ? 128 : 512;
  const size_t Start = (Overview ? 5 : 96) * Sector;
  Bytes B(Start, 0);
  if (Overview)
    mqtest::SetText(B, 0, "PCD_OPA");
  else
    mqtest::SetText(B, Sector, "PCD_IPI");
  B[10] = 0x12;
  B[11] = 0x34;
  B[0xE02] = uint8_t(0xA4 | Rotation);  // only the low two bits count
  for (int Y = 0; Y < H; Y += 2) {
    for (int R = Y; R < Y + 2; ++R)
      for (int X = 0; X < W; ++X) B.push_back(uint8_t(Luma(X, R)));
    B.insert(B.end(), size_t(W / 2), 156);
    B.insert(B.end(), size_t(W / 2), 137);
  }
  return B;
}

uint8_t Pattern(int X, int Y) { return uint8_t((X * 7 + Y * 3 + (X * Y) / 64) % 256); }

TEST(PCDContent, KnowsBothMarksInTheirLetterCase) {
  const auto Test = &TPCDGraphic::IsReadableStream;
  const Bytes Pack = BuildPack(false, 0, Pattern), Overview = BuildPack(true, 0, Pattern);
  EXPECT_TRUE(mqtest::Accepts(Test, Pack));
  EXPECT_TRUE(mqtest::Accepts(Test, Pack, 100));
  EXPECT_TRUE(mqtest::Accepts(Test, Overview));
  Bytes Lower = Pack;
  mqtest::SetText(Lower, Sector, "pcd");
  EXPECT_FALSE(mqtest::Accepts(Test, Lower));
  // More than three sectors must follow.
  EXPECT_FALSE(mqtest::Accepts(Test, Bytes(Pack.begin(), Pack.begin() + 3 * Sector)));
  EXPECT_TRUE(mqtest::Accepts(Test, Bytes(Pack.begin(), Pack.begin() + 3 * Sector + 1)));
}

TEST(PCDHeader, SizeByResolutionTurnedByTheRotation) {
  const struct {
    bool Overview;
    int Rotation;
    uint32_t Index;
    uint32_t W, H;
    TImageCompression Compression;
  } Cases[] = {
      {false, 0, 0, 192, 128, icNone},    {false, 0, 1, 384, 256, icNone},
      {false, 0, 2, 768, 512, icNone},    {false, 0, 3, 1536, 1024, icPhotoCDHuffman},
      {false, 2, 5, 6144, 4096, icPhotoCDHuffman}, {false, 0, 9, 6144, 4096, icPhotoCDHuffman},
      {false, 1, 2, 512, 768, icNone},    {false, 3, 0, 128, 192, icNone},
      {true, 0, 2, 192, 128, icNone},     {true, 1, 4, 128, 192, icNone},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.Overview ? "overview" : "image pack") << " rotation " << C.Rotation
                                    << " resolution " << C.Index);
    const Bytes F = BuildPack(C.Overview, C.Rotation, Pattern);
    TReadOnlyMemoryStream S(F.data(), int64_t(F.size()));
    TPCDGraphic G;
    ASSERT_TRUE(G.ReadHeaderProperties(S, C.Index));
    const TImageProperties& P = G.ImageProperties;
    EXPECT_EQ(P.Width, C.W);
    EXPECT_EQ(P.Height, C.H);
    EXPECT_EQ(P.Compression, C.Compression);
    EXPECT_EQ(P.Overview, C.Overview);
    EXPECT_EQ(P.Rotate, C.Rotation);
    EXPECT_EQ(P.PhotoCDWord, 0x1234);
    EXPECT_EQ(P.ColorScheme, csPhotoYCC);
    EXPECT_EQ(P.BitsPerPixel, 24);
  }
}

// Stored pixel (x, y) of a W x H image as it lands in the picture for each rotation.
struct TPlace {
  int X, Y;
};
TPlace Place(int Rotation, int W, int H, int X, int Y) {
  if (Rotation == 1) return {Y, W - 1 - X};
  if (Rotation == 3) return {H - 1 - Y, X};
  return {X, Y};
}

TEST(PCDLoad, BuiltPacksGiveTheirPixelsTurnedAsTheRotationSays) {
  for (const bool Overview : {false, true})
    for (int Rotation = 0; Rotation < 4; ++Rotation) {
      SCOPED_TRACE(testing::Message() << (Overview ? "overview" : "image pack") << " rotation " << Rotation);
      const int W = Overview ? 192 : 768, H = Overview ? 128 : 512;
      TPCDGraphic G;
      ASSERT_EQ(mqtest::LoadError(G, BuildPack(Overview, Rotation, Pattern)), "");
      ASSERT_EQ(G.PixelFormat(), TPixelFormat::pf24bit);
      const bool Turned = Rotation % 2 == 1;
      ASSERT_EQ(G.Width(), Turned ? H : W);
      ASSERT_EQ(G.Height(), Turned ? W : H);
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          const TPlace P = Place(Rotation, W, H, X, Y);
          const uint8_t* Px = G.ScanLine(P.Y) + P.X * 3;
          const uint8_t V = Pattern(X, Y);
          ASSERT_TRUE(Px[0] == V && Px[1] == V && Px[2] == V) << "stored pixel " << X << "," << Y;
        }
    }
}

// The picture as ImageMagick writes and reads Photo CD: in.png resized to 768 x 512.
std::string ConvertedPack() {
  const std::string Png = (mqtest::FixtureDir() / "in.png").string();
  const std::string Pcd = (mqtest::FixtureDir() / "in.pcd").string();
  if (!mqtest::Run({"convert", "-size", "300x200", "xc:white", "-fill", "red", "-draw", "rectangle 0,0 80,60", "-fill",
                    "blue", "-draw", "circle 220,150 260,170", "-fill", "#40C060", "-draw", "rectangle 150,20 290,40",
                    "-fill", "gray40", "-draw", "polygon 20,190 120,120 140,190", Png}) ||
      !mqtest::Run({"convert", Png, "-resize", "768x512!", Pcd}))
    return {};
  return Pcd;
}

// ImageMagick's decode at the base resolution: its first scene is the smallest one, so the pack
// goes to a plain picture first.
bool DecodeBase(const std::string& Path, mqtest::Rgb& Out) {
  const std::string Ppm = (mqtest::FixtureDir() / "base.ppm").string();
  return mqtest::Run({"convert", Path, "-depth", "8", Ppm}) && mqtest::DecodeIndependently(Ppm, Out);
}

double MeanDifference(const mqtest::Rgb& A, const mqtest::Rgb& B) {
  double Sum = 0;
  for (size_t I = 0; I < A.Px.size(); ++I) Sum += std::abs(int(A.Px[I]) - int(B.Px[I]));
  return A.Px.empty() ? 0 : Sum / double(A.Px.size());
}

// The colour manager's Photo YCC conversion and the other decoder's are not the same formula, so
// the two pictures agree on average and within a bound, not to the byte; a turn the wrong way
// would differ everywhere.
TEST(PCDLoad, ImageMagicksPacksWithEachRotationAsImageMagickReadsThem) {
  const std::string Made = ConvertedPack();
  ASSERT_FALSE(Made.empty());
  const Bytes Pack = mqtest::ReadAll(Made);
  ASSERT_GT(Pack.size(), 0xE02u);
  mqtest::Rgb Unturned;
  for (int Rotation = 0; Rotation < 4; ++Rotation) {
    SCOPED_TRACE(Rotation);
    Bytes Patched = Pack;
    Patched[0xE02] = uint8_t((Patched[0xE02] & ~3) | Rotation);
    const std::string Path = mqtest::WriteFixture("rotation" + std::to_string(Rotation) + ".pcd", Patched);
    mqtest::Rgb Ours, Theirs;
    ASSERT_TRUE(mqtest::LoadThroughRoad(Path, Ours));
    ASSERT_TRUE(DecodeBase(Path, Theirs));
    ASSERT_EQ(Ours.W, Theirs.W);
    ASSERT_EQ(Ours.H, Theirs.H);
    EXPECT_LT(MeanDifference(Ours, Theirs), 4.0);
    EXPECT_LE(mqtest::MaxDifference(Ours, Theirs), 40);
    if (Rotation == 0) Unturned = Ours;
    if (Rotation == 2) {
      EXPECT_EQ(Ours.Px, Unturned.Px);
    }
    if (Rotation == 1) {
      // The top row holds the stored image's right-hand column.
      ASSERT_EQ(Ours.W, 512);
      for (int X = 0; X < 512; ++X)
        ASSERT_EQ(Bytes(Ours.At(X, 0), Ours.At(X, 0) + 3), Bytes(Unturned.At(767, X), Unturned.At(767, X) + 3));
    }
  }
}

TEST(PCDSamples, TheSampleLoadsAsImageMagickReadsIt) {
  const std::string Path = mqtest::TestData("pcd/hopper.pcd");
  mqtest::Rgb Ours, Theirs;
  ASSERT_TRUE(mqtest::LoadThroughRoad(Path, Ours));
  ASSERT_TRUE(DecodeBase(Path, Theirs));
  ASSERT_EQ(Ours.W, 768);
  ASSERT_EQ(Ours.H, 512);
  ASSERT_EQ(Theirs.W, 768);
  // Strongly coloured throughout, where the two conversions part the most.
  EXPECT_LT(MeanDifference(Ours, Theirs), 12.0);
}

TEST(PCDLoad, NoMarkGivesAnEmptyPictureAndCutPacksFailWithTheReadersText) {
  Bytes NoMark = BuildPack(false, 0, Pattern);
  NoMark[Sector] = 'Q';
  TPCDGraphic Empty;
  EXPECT_EQ(mqtest::LoadError(Empty, NoMark), "");
  EXPECT_TRUE(Empty.Empty());

  const std::string Invalid = mqtest::InvalidImage("PCD");
  const Bytes Pack = BuildPack(false, 1, Pattern), Overview = BuildPack(true, 0, Pattern);
  const struct {
    const char* Name;
    Bytes File;
  } Cases[] = {
      {"image pack one byte short", Bytes(Pack.begin(), Pack.end() - 1)},
      {"image pack without its image", Bytes(Pack.begin(), Pack.begin() + 96 * Sector)},
      {"image pack that ends before its image", Bytes(Pack.begin(), Pack.begin() + 4 * Sector)},
      {"overview one byte short", Bytes(Overview.begin(), Overview.end() - 1)},
      {"overview of its header only", Bytes(Overview.begin(), Overview.begin() + 3 * Sector)},
      {"less than the header", Bytes(Pack.begin(), Pack.begin() + 3 * Sector - 1)},
      {"nothing", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPCDGraphic G;
    EXPECT_EQ(mqtest::LoadError(G, C.File), Invalid);
  }
}

}  // namespace
}  // namespace mq
