// The Autodesk CEL/PIC reader: files built here (no Debian tool writes the format) and the two
// Animator cels of the samples, the content test, the palette's 6-bit values, files that end
// early, and sizes no picture may have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/simpleb/Fixtures.h"

namespace mq {
namespace {

using mqtest::Bytes;

struct CelSpec {
  int W = 5, H = 3;
  int Bits = 8, Compression = 0;
  std::vector<uint8_t> Palette = {};  // 768 values; a pattern when empty
  std::vector<uint8_t> Pixels = {};   // W x H; a pattern when empty
};

Bytes PaletteOf(const CelSpec& S) {
  if (!S.Palette.empty()) return S.Palette;
  Bytes P(768);
  for (size_t I = 0; I < P.size(); ++I) P[I] = uint8_t((I * 7 + I / 3) % 64);
  return P;
}

Bytes PixelsOf(const CelSpec& S) {
  if (!S.Pixels.empty()) return S.Pixels;
  Bytes P(size_t(S.W) * S.H);
  for (size_t I = 0; I < P.size(); ++I) P[I] = uint8_t(I * 37 + 11);
  return P;
}

Bytes BuildCel(const CelSpec& S) {
  Bytes B = {0x19, 0x91};
  mqtest::PutLe16(B, unsigned(S.W));
  mqtest::PutLe16(B, unsigned(S.H));
  mqtest::PutLe16(B, 3);  // the offsets, which nothing reads
  mqtest::PutLe16(B, 4);
  B.push_back(uint8_t(S.Bits));
  B.push_back(uint8_t(S.Compression));
  B.resize(32);
  const Bytes P = PaletteOf(S), X = PixelsOf(S);
  B.insert(B.end(), P.begin(), P.end());
  B.insert(B.end(), X.begin(), X.end());
  return B;
}

// What a cel holds, read straight from its bytes: the colour of every pixel as RGB.
mqtest::Rgb Expected(const Bytes& File) {
  mqtest::Rgb R;
  R.W = File[2] | File[3] << 8;
  R.H = File[4] | File[5] << 8;
  for (int I = 0; I < R.W * R.H; ++I) {
    const size_t At = 800 + size_t(I);
    const uint8_t Index = At < File.size() ? File[At] : 0;
    for (int C = 0; C < 3; ++C) {
      const size_t P = 32 + size_t(Index) * 3 + size_t(C);
      R.Px.push_back(P < File.size() ? uint8_t(File[P] << 2) : 0);
    }
  }
  return R;
}

mqtest::Rgb Loaded(const Bytes& File) {
  TAutodeskGraphic G;
  EXPECT_EQ(mqtest::LoadError(G, File), "");
  EXPECT_EQ(G.PixelFormat(), TPixelFormat::pf8bit);
  TPxDIB D;
  D.Assign(&G);
  return mqtest::RgbOf(D);
}

TEST(AutodeskContent, KnowsTheMagicWordEightBitsAndNoCompression) {
  const auto Test = &TAutodeskGraphic::IsReadableStream;
  const Bytes Good = BuildCel({});
  EXPECT_TRUE(mqtest::Accepts(Test, Good));
  EXPECT_TRUE(mqtest::Accepts(Test, Good, 9));
  EXPECT_TRUE(mqtest::Accepts(Test, Bytes(Good.begin(), Good.begin() + 33)));
  // Exactly the header is not enough: more than 32 bytes must follow.
  EXPECT_FALSE(mqtest::Accepts(Test, Bytes(Good.begin(), Good.begin() + 32)));
  EXPECT_FALSE(mqtest::Accepts(Test, BuildCel({.Bits = 16})));
  EXPECT_FALSE(mqtest::Accepts(Test, BuildCel({.Compression = 1})));
  Bytes Other = Good;
  Other[1] = 0x92;
  EXPECT_FALSE(mqtest::Accepts(Test, Other));
}

TEST(AutodeskLoad, IndicesTopRowFirstAndTheSixBitPaletteTimesFour) {
  CelSpec S;
  S.W = 3;
  S.H = 2;
  S.Palette.assign(768, 0);
  S.Palette[3] = 63;  // entry 1: 63 becomes 252, 32 becomes 128, 64 loses its top bit
  S.Palette[4] = 32;
  S.Palette[5] = 64;
  S.Palette[6] = 1;
  S.Pixels = {1, 2, 0, 0, 0, 1};
  const Bytes File = BuildCel(S);
  TAutodeskGraphic G;
  ASSERT_EQ(mqtest::LoadError(G, File), "");
  ASSERT_EQ(G.Width(), 3);
  ASSERT_EQ(G.Height(), 2);
  EXPECT_EQ(Bytes(G.ScanLine(0), G.ScanLine(0) + 3), (Bytes{1, 2, 0}));
  EXPECT_EQ(Bytes(G.ScanLine(1), G.ScanLine(1) + 3), (Bytes{0, 0, 1}));
  TPaletteEntry E[3];
  ASSERT_EQ(GetPaletteEntries(G.GetPalette(), 0, 3, E), 3);
  EXPECT_EQ(E[1], (TPaletteEntry{252, 128, 0, 0}));
  EXPECT_EQ(E[2], (TPaletteEntry{4, 0, 0, 0}));
  EXPECT_EQ(PaletteEntryCount(G.GetPalette()), 256);
  const TImageProperties& P = G.ImageProperties;
  EXPECT_EQ(P.ColorScheme, csIndexed);
  EXPECT_EQ(P.Compression, icNone);
  EXPECT_EQ(P.BitsPerPixel, 8);
  // A wider pattern through the container.
  const Bytes Wide = BuildCel({.W = 37, .H = 11});
  const mqtest::Rgb Got = Loaded(Wide), Want = Expected(Wide);
  EXPECT_EQ(Got.W, 37);
  EXPECT_EQ(Got.Px, Want.Px);
}

TEST(AutodeskLoad, SixteenBitsIsLeftToTheContentTestAndTheHeaderOnlyWantsTheMagic) {
  const Bytes File = BuildCel({.Bits = 16, .Compression = 3});
  EXPECT_EQ(Loaded(File).Px, Expected(File).Px);
}

TEST(AutodeskLoad, AFileThatEndsEarlyKeepsWhatItHolds) {
  const Bytes Full = BuildCel({.W = 9, .H = 7});
  // Inside the rows, inside the palette, inside the header: no error, and nothing beyond the
  // file's end is read (the sanitizer build watches); missing pixels are index 0.
  for (const size_t Size : {Full.size() - 1, size_t(800 + 9 * 3 + 4), size_t(800), size_t(400), size_t(40)}) {
    SCOPED_TRACE(Size);
    const Bytes Cut(Full.begin(), Full.begin() + long(Size));
    const mqtest::Rgb Got = Loaded(Cut);
    EXPECT_EQ(Got.W, 9);
    EXPECT_EQ(Got.Px, Expected(Cut).Px);
  }
  TAutodeskGraphic G;
  ASSERT_EQ(mqtest::LoadError(G, Bytes(Full.begin(), Full.begin() + 800 + 9 * 3 + 4)), "");
  EXPECT_EQ(G.ScanLine(3)[3], Full[800 + 27 + 3]);
  EXPECT_EQ(G.ScanLine(3)[4], 0);
}

TEST(AutodeskLoad, RefusesWhatIsNoCelAndSizesNoPictureMayHave) {
  const std::string Invalid = mqtest::InvalidImage("Autodesk");
  Bytes NoMagic = BuildCel({});
  NoMagic[0] = 0x18;
  const struct {
    const char* Name;
    Bytes File;
  } Cases[] = {
      {"no magic word", NoMagic},
      {"nothing", {}},
      {"one byte", {0x19}},
      {"header cut before the size", {0x19, 0x91, 4}},
      {"width 0", BuildCel({.W = 0, .H = 3})},
      {"height 0", BuildCel({.W = 3, .H = 0})},
      {"65535 x 65535", Bytes(BuildCel({.W = 65535, .H = 65535, .Pixels = {1}}))},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAutodeskGraphic G;
    EXPECT_EQ(mqtest::LoadError(G, C.File), Invalid);
    EXPECT_TRUE(G.Empty());
  }
}

TEST(AutodeskSamples, AnimatorCelsLoadThroughTheRoadAsTheirBytesSay) {
  for (const char* Name : {"cel/ZIN.CEL", "cel/CRSHAIR.CEL"}) {
    SCOPED_TRACE(Name);
    const std::string Path = mqtest::TestData(Name);
    const Bytes File = mqtest::ReadAll(Path);
    ASSERT_FALSE(File.empty());
    TReadOnlyMemoryStream S(File.data(), int64_t(File.size()));
    EXPECT_EQ(GraphicFormatList().ClassByContent(S), &TAutodeskGraphic::ClassInfo);
    mqtest::Rgb Got;
    ASSERT_TRUE(mqtest::LoadThroughRoad(Path, Got));
    const mqtest::Rgb Want = Expected(File);
    EXPECT_EQ(Got.W, Want.W);
    EXPECT_EQ(Got.H, Want.H);
    EXPECT_EQ(Got.Px, Want.Px);
  }
  // The Animator Pro cel has another layout, which no reader knows.
  mqtest::Rgb Got;
  EXPECT_FALSE(mqtest::LoadThroughRoad(mqtest::TestData("cel/pro_RED.CEL"), Got));
}

TEST(AutodeskSamples, ABuiltPicFileLoadsThroughTheRoad) {
  const Bytes File = BuildCel({.W = 50, .H = 20});
  mqtest::Rgb Got;
  ASSERT_TRUE(mqtest::LoadThroughRoad(mqtest::WriteFixture("built.pic", File), Got));
  EXPECT_EQ(Got.Px, Expected(File).Px);
}

}  // namespace
}  // namespace mq
