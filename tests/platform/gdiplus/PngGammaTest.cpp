// The imaging layer's PNG decoding takes a file's gamma and its 16-bit samples as the program's own
// PNG reader does: the reader's gamma table against a display gamma of 2.2, found by the
// reader's rules for gAMA chunks, and 16-bit samples narrowed as v × 255 / 65535, truncated.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gdiplus/GdiPlus.h"
#include "tests/readers/png/PngFiles.h"

namespace mq {
namespace {

using mqtest::png::TBytes;
using mqtest::png::TChunk;
using mqtest::png::TChunks;

// What the imaging layer made of a file: its format, palette and rows as stored.
struct TDecoded {
  bool Ok = false;
  PixelFormat Format = PixelFormatUndefined;
  std::vector<uint32_t> Palette;
  std::vector<std::vector<uint8_t>> Rows;
};

TDecoded Decode(const TChunks& Chunks) {
  TDecoded D;
  const std::string Path = mqtest::png::WriteFixture("gamma.png", mqtest::png::Assemble(Chunks));
  GpBitmap* B = nullptr;
  if (GdipCreateBitmapFromFile(Utf8ToWide(Path), &B) != Ok) return D;
  uint32_t W = 0, H = 0;
  GdipGetImageWidth(B, &W);
  GdipGetImageHeight(B, &H);
  GdipGetImagePixelFormat(B, &D.Format);
  const uint32_t* Pal = nullptr;
  int32_t N = 0;
  GdipGetImagePaletteEntries(B, &Pal, &N);
  D.Palette.assign(Pal, Pal + (N > 0 ? N : 0));
  const size_t Bytes = (size_t(W) * GetPixelFormatSize(D.Format) + 7) / 8;
  for (uint32_t Y = 0; Y < H; ++Y) {
    const uint8_t* R = nullptr;
    GdipGetImageRow(B, int32_t(Y), &R);
    D.Rows.emplace_back(R, R + Bytes);
  }
  GdipDisposeImage(B);
  D.Ok = true;
  return D;
}

// The curve the program applies for a file gamma, worked out here on its own.
uint8_t Curve(uint8_t V, double Gamma) { return uint8_t(std::nearbyint(std::pow(V / 255.0, 1 / (Gamma * 2.2)) * 255)); }

// A 16 x 3 RGB picture of 8 bits whose samples run through 0..255.
mqtest::png::TImage Ramp() {
  auto I = mqtest::png::Pattern(16, 3, 8, 2);
  for (size_t K = 0; K < I.Samples.size(); ++K) I.Samples[K] = uint16_t(K * 83 % 256);
  return I;
}

// The colour samples of an RGB ramp decoded into 24-bit rows (blue, green, red) against the
// file's samples through the curve (no curve: Gamma 0).
void ExpectRampThroughCurve(const TDecoded& D, const mqtest::png::TImage& I, double Gamma) {
  ASSERT_TRUE(D.Ok);
  ASSERT_EQ(D.Format, PixelFormat24bppRGB);
  for (uint32_t Y = 0; Y < I.H; ++Y)
    for (uint32_t X = 0; X < I.W; ++X)
      for (int C = 0; C < 3; ++C) {
        const uint8_t V = uint8_t(I.At(X, Y, C));
        ASSERT_EQ(D.Rows[Y][X * 3 + 2 - C], Gamma > 0 ? Curve(V, Gamma) : V) << X << "," << Y << "," << C;
      }
}

TEST(PngGamma, TheGammaChunksTheReaderWouldApply) {
  const auto I = Ramp();
  TChunk BadCRC = mqtest::png::Gama(100000);
  BadCRC.CRC = 1;
  const struct {
    const char* Name;
    TChunks Before;
    double Gamma;  // 0: none applies
  } Cases[] = {
      {"none", {}, 0},
      {"gamma 1.0", {mqtest::png::Gama(100000)}, 1.0},
      {"gamma 0.45", {mqtest::png::Gama(45000)}, 0.45},
      {"gamma 2.5", {mqtest::png::Gama(250000)}, 2.5},
      {"0 counts as 1.0", {mqtest::png::Gama(0)}, 1.0},
      {"in lower case", {mqtest::png::Gama(100000, "gama")}, 1.0},
      {"the last of two", {mqtest::png::Gama(100000), mqtest::png::Gama(50000)}, 0.5},
      {"one whose CRC is wrong is passed over", {BadCRC}, 0},
      {"one of 3 bytes says nothing", {{"gAMA", {0, 1, 0}, {}, {}}}, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectRampThroughCurve(Decode(mqtest::png::Encode(I, mqtest::png::EveryFilter, C.Before)), I, C.Gamma);
  }
  // After the image data the rows are made already.
  TChunks Late = mqtest::png::Encode(I, mqtest::png::EveryFilter);
  Late.insert(Late.end() - 1, mqtest::png::Gama(100000));
  ExpectRampThroughCurve(Decode(Late), I, 0);
}

TEST(PngGamma, PaletteEntriesTakeTheGammaThatCameBeforeThePalette) {
  auto I = mqtest::png::Pattern(8, 2, 4, 3);
  for (int Before : {1, 0}) {
    SCOPED_TRACE(Before ? "before" : "after");
    TChunks C = mqtest::png::Encode(I, mqtest::png::EveryFilter, {mqtest::png::Gama(100000)});
    if (!Before) std::swap(C[1], C[2]);
    const TDecoded D = Decode(C);
    ASSERT_TRUE(D.Ok);
    ASSERT_EQ(D.Format, PixelFormat4bppIndexed);
    for (size_t E = 0; E < 16; ++E) {
      const uint8_t* P = &I.Palette[E * 3];
      const auto Want = [&](uint8_t V) { return Before ? Curve(V, 1.0) : V; };
      EXPECT_EQ(D.Palette[E], 0xFF000000u | uint32_t(Want(P[0])) << 16 | uint32_t(Want(P[1])) << 8 | Want(P[2])) << E;
    }
  }
}

TEST(PngGamma, GrayRampsAndAlphaPictures) {
  // Gray: the gray palette through the curve.
  const TDecoded Gray = Decode(mqtest::png::Encode(mqtest::png::Pattern(5, 5, 8, 0), mqtest::png::EveryFilter,
                                                   {mqtest::png::Gama(100000)}));
  ASSERT_TRUE(Gray.Ok);
  ASSERT_EQ(Gray.Format, PixelFormat8bppIndexed);
  for (uint32_t E = 0; E < 256; ++E) EXPECT_EQ(Gray.Palette[E], 0xFF000000u | uint32_t(Curve(uint8_t(E), 1.0)) * 0x010101u);
  // RGBA: colours through the curve, alpha as stored.
  const auto I = mqtest::png::Pattern(7, 4, 8, 6);
  const TDecoded Rgba = Decode(mqtest::png::Encode(I, mqtest::png::EveryFilter, {mqtest::png::Gama(60000)}));
  ASSERT_TRUE(Rgba.Ok);
  ASSERT_EQ(Rgba.Format, PixelFormat32bppARGB);
  for (uint32_t Y = 0; Y < I.H; ++Y)
    for (uint32_t X = 0; X < I.W; ++X) {
      const uint8_t* P = &Rgba.Rows[Y][X * 4];
      EXPECT_EQ(P[2], Curve(uint8_t(I.At(X, Y, 0)), 0.6));
      EXPECT_EQ(P[0], Curve(uint8_t(I.At(X, Y, 2)), 0.6));
      EXPECT_EQ(P[3], I.At(X, Y, 3));
    }
}

TEST(PngSixteenBits, SamplesAreNarrowedAsTheReaderNarrowsThem) {
  // Values where truncating and rounding part: 65534 gives 254, 32767 gives 127, 383 gives 1.
  const uint16_t Values[] = {0, 1, 128, 383, 32767, 32896, 65279, 65534, 65535, 12345};
  for (const uint8_t ColorType : {0, 2, 4, 6})
    for (const uint8_t Interlace : {0, 1}) {
      SCOPED_TRACE(std::to_string(ColorType) + (Interlace ? " Adam7" : ""));
      auto I = mqtest::png::Pattern(10, 3, 16, ColorType, Interlace);
      for (size_t K = 0; K < I.Samples.size(); ++K) I.Samples[K] = Values[K % std::size(Values)];
      const TDecoded D = Decode(mqtest::png::Encode(I, mqtest::png::EveryFilter));
      ASSERT_TRUE(D.Ok);
      const int N = mqtest::png::SamplesOf(ColorType);
      for (uint32_t Y = 0; Y < I.H; ++Y)
        for (uint32_t X = 0; X < I.W; ++X)
          for (int C = 0; C < N; ++C) {
            const uint8_t Want = uint8_t(uint32_t(I.At(X, Y, C)) * 255 / 65535);
            uint8_t Got;
            if (ColorType == 0) {
              Got = D.Rows[Y][X];  // an index into the gray ramp
            } else {
              const int Step = ColorType == 2 ? 3 : 4;
              // Blue, green, red (gray spread over all three), alpha last.
              const int At = C == N - 1 && (ColorType == 4 || ColorType == 6) ? 3 : (ColorType == 4 ? 0 : 2 - C);
              Got = D.Rows[Y][X * Step + At];
            }
            ASSERT_EQ(Got, Want) << X << "," << Y << "," << C;
          }
    }
  // Gray with a transparent level arrives with alpha, its levels narrowed the same way.
  auto G = mqtest::png::Pattern(10, 1, 16, 0);
  for (size_t K = 0; K < G.Samples.size(); ++K) G.Samples[K] = Values[K];
  const TDecoded T = Decode(mqtest::png::Encode(G, mqtest::png::EveryFilter, {{"tRNS", {0, 1}, {}, {}}}));
  ASSERT_TRUE(T.Ok);
  ASSERT_EQ(T.Format, PixelFormat32bppARGB);
  for (uint32_t X = 0; X < 10; ++X) EXPECT_EQ(T.Rows[0][X * 4], uint8_t(uint32_t(Values[X]) * 255 / 65535)) << X;
}

}  // namespace
}  // namespace mq
